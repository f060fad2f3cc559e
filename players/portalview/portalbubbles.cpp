/*
 * Builds and fills the bubbles for portal documents: a large one for microblogs and a small one
 * that serves the other portal types. Both constructors make the address label that the shared
 * base class works with, and both Fill methods call the base Fill first, which begins the showing
 * and sets the address, before they set their own texts and pictures. Presses caught by the form
 * go through PassPress, which decides by position whether to leave, open the address or do
 * nothing.
 */
#include "players/portalview/portalbubbles.h"

#include <tuple>

#include "common/fixedtext.h"
#include "common/gbktext.h"
#include "common/pictures/playerpictures.h"
#include "pageparse/pageparse_api.h"
#include "players/shared/bubblekit.h"
#include "skinkit/skinkit.h"

namespace {

constexpr char kUnknown[] = "(未知)";

// One name for a run of provider codes within one portal type; first and last both belong to the
// run.
struct ProviderName {
  int type;
  int32_t first, last;
  const char* name;
};
const ProviderName kProviderNames[] = {
    {kPortalMovie, 8, 10, "迅雷看看"},          {kPortalMovie, 11, 12, "电影天堂"},
    {kPortalMovie, 13, 15, "豆瓣电影"},         {kPortalGroupBuy, 25, 25, "大众点评网"},
    {kPortalGroupBuy, 26, 26, "饭统网"},        {kPortalGroupBuy, 27, 27, "爱帮网"},
    {kPortalGroupBuy, 28, 28, "58同城"},        {kPortalGroupBuy, 29, 29, "美团网"},
    {kPortalGroupBuy, 30, 30, "拉手网"},        {kPortalGroupBuy, 31, 31, "糯米网"},
    {kPortalRss, 32, 32, "百度空间RSS"},        {kPortalRss, 33, 33, "新浪博客RSS"},
    {kPortalRss, 34, 34, "搜狐博客RSS"},        {kPortalRss, 35, 35, "网易博客RSS"},
    {kPortalRss, 36, 36, "凤凰博报RSS"},        {kPortalRss, 37, 37, "QQ空间"},
    {kPortalRss, 38, 38, "RSS Feed"},
};

ui::Label* Prompt(ui::Control* parent, int x, int y, const char* text) { return BubbleLabel(parent, x, y, 0, text); }

}  // namespace

// Type and code must both match: 12 under kPortalMovie passes over the run 8 to 10 and is found in
// 11 to 12, while 12 under kPortalRss gives the unknown text. The result is a string literal,
// never null, and the caller must not free it.
const char* PortalProviderName(int portalType, int32_t code) {
  for (const ProviderName& p : kProviderNames)
    if (p.type == portalType && code >= p.first && code <= p.last) return p.name;
  return kUnknown;
}

// --- what the four share

TFormPortalDocBubble::TFormPortalDocBubble(int width, int height) : TBubbleForm(width, height, Hover::Captured) {
  UsesMenuShadow = true;
  SetFormStyle(ui::FormStyle::StayOnTop);  // above the menu shadow
  // A form that closes while it holds the pointer capture has to let it go, or it would go on
  // drawing the pointer's input to itself.
  OnClose = [this](ui::Form&, ui::CloseAction&) { DropCapture(); };
}

// The derived constructor must have set LabelUrl by now, since it is used here without a test.
void TFormPortalDocBubble::Fill(const PortalDocRecord& r, const plat::Rect& anchor) {
  BeginShowing(anchor);
  SetFixedLabel(LabelUrl, zv::GetText(r.Url));
}

bool TFormPortalDocBubble::PassPress(ui::MouseButton, int x, int y) {
  // With the capture held, presses beside the bubble arrive here too, with coordinates outside the
  // client area. Such a press ends the hover and opens nothing.
  if (!ClientRect().Contains(x, y)) {
    HoverLeave();
    return true;
  }
  if (LabelUrl && LabelUrl->BoundsRect().Contains(x, y)) {
    // The address comes from the label's hint, not from its caption. The bubble hides once the
    // address has been opened.
    OpenAddress(LabelUrl->Hint);
    Hide();
  }
  return true;
}

// --- microblog

TFormPortalDocBubble4MicroBlog::TFormPortalDocBubble4MicroBlog() : TFormPortalDocBubble(310, 140) {
  ImageHeadPhoto = BubbleImage(this, 8, 14, 100, 100);
  ImageHeadPhoto->Stretch = true;
  // Stays hidden: it only keeps the picture that Fill falls back on when the skin has no photo.
  ImageHeadBackup = BubbleImage(this, 8, 14, 100, 100);
  ImageHeadBackup->Picture = zv::pictures::ImageHeadBackup();
  ImageHeadBackup->SetVisible(false);
  LabelName = BubbleLabel(this, 120, 14);
  ChangeFont(LabelName, [](plat::Font& f) { f.bold = true; });
  PromptLocation = Prompt(this, 120, 39, "位置：");
  LabelLocation = BubbleLabel(this, 157, 39, 145);
  PromptIntro = Prompt(this, 120, 64, "简介：");
  // Two lines of the pinned font (designed 27 high for a smaller one).
  LabelIntro = BubbleLabel(this, 156, 64, 146, "", 32);
  LabelIntro->SetWordWrap(true);
  PromptUrl = Prompt(this, 120, 101, "网址：");
  ImageProvider16x16 = BubbleImage(this, 155, 100, 16, 16);
  ImageProvider16x16->Transparent = true;  // the skin's icons stand on fuchsia
  LabelUrl = BubbleLabel(this, 174, 101, 128);
  LabelUrl->SetCursor(ui::crHandPoint);
  MakeUrlLabel(LabelUrl, "");
  // Reached only while another window holds the capture: opens and stays.
  LabelUrl->OnMouseDown = [this](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) {
    OpenAddress(LabelUrl->Hint);
  };
  // Holds the address of a label member, so that the loop below can store each new label in its
  // own field.
  struct Counter {
    const char* prompt;
    ui::Label** label;
  };
  const Counter counters[] = {{"微博：", &LabelIssueCount},
                              {"转推：", &LabelReCastCount},
                              {"关注：", &LabelFollowCount},
                              {"粉丝：", &LabelFansCount}};
  int x = 120;
  // The prompts stand at 120, 166, 212 and 258, each with its number 36 pixels further right. All
  // are made hidden, and the prompts are not kept in any member.
  for (const Counter& c : counters) {
    Prompt(this, x, 120, c.prompt)->SetVisible(false);
    *c.label = BubbleLabel(this, x + 36, 120, 30);
    (*c.label)->SetVisible(false);
    x += 46;
  }
}

void TFormPortalDocBubble4MicroBlog::Fill(const PortalDocRecord& r, const plat::Rect& anchor) {
  TFormPortalDocBubble::Fill(r, anchor);
  // The backup goes in first and gives way only to a photo that was really loaded, so the last
  // person's photo cannot stay on beside a new name.
  ImageHeadPhoto->Picture = ImageHeadBackup->Picture;
  const std::string photo = zv::GetText(r.Photo), key = zv::GetText(r.Provider);
  plat::Bitmap head = SkinPicture(100, 100, [&](plat::BitmapHandle h) {
    return ISkinEngine_GetRichMediaResBitmap(3, h, photo.c_str());
  });
  if (!head.Empty()) ImageHeadPhoto->Picture = head;
  ImageHeadPhoto->Invalidate();
  ImageProvider16x16->Picture = SkinPicture(16, 16, [&](plat::BitmapHandle h) {
    return ISkinEngine_GetProviderBitmap16x16(h, key.c_str());
  });
  ImageProvider16x16->Invalidate();
  LabelName->SetCaption(zv::GetText(r.Title));
  LabelLocation->SetCaption(zv::GetText(r.MicroBlog.Location));
  LabelIntro->SetCaption(zv::GetText(r.MicroBlog.Descript));
  // A field the blog does not give is left out, not shown as a bare prompt.
  // The rows below close up, so no empty room stands where it was.
  int top = 39;
  // Runs after the captions are set, because it judges by them. With both fields given, the
  // location stands at 39, the introduction at 64 and the address at 101, as designed. Without a
  // location, the introduction moves up to 39 and the address to 76; with neither, the address
  // stands at 39.
  for (auto [prompt, value, step] :
       {std::tuple{PromptLocation, LabelLocation, 25}, std::tuple{PromptIntro, LabelIntro, 37}}) {
    // Trimmed first, so a field of nothing but blanks counts as not given.
    const bool given = !zv::TrimText(value->Caption()).empty();
    prompt->SetVisible(given);
    value->SetVisible(given);
    // A row left out does not move top on, which is what closes the gap.
    if (!given) continue;
    prompt->SetTop(top);
    value->SetTop(top);
    top += step;
  }
  PromptUrl->SetTop(top);
  // The icon sits one pixel above its row, as in the constructor, where it is at 100 and the label
  // at 101.
  ImageProvider16x16->SetTop(top - 1);
  LabelUrl->SetTop(top);
  // The counts are kept up to date although their labels are hidden.
  LabelIssueCount->SetCaption(std::to_string(r.MicroBlog.IssueCount));
  LabelReCastCount->SetCaption(std::to_string(r.MicroBlog.ReissueCount));
  LabelFollowCount->SetCaption(std::to_string(r.MicroBlog.FollowCount));
  LabelFansCount->SetCaption(std::to_string(r.MicroBlog.FansCount));
}

// --- movie, group buy, RSS

TFormPortalDocBubbleSmall::TFormPortalDocBubbleSmall(int portalType)
    : TFormPortalDocBubble(300, 100), m_type(portalType) {
  // Shows the provider's 40-pixel icon, not a photo, so there is no backup picture here.
  ImageHeadPhoto = BubbleImage(this, 9, 9, 40, 40);
  ImageHeadPhoto->Stretch = true;
  ImageHeadPhoto->Transparent = true;  // a provider icon on fuchsia
  Prompt(this, 68, 9, "频道名称：");
  LabelName = BubbleLabel(this, 128, 9);
  Prompt(this, 68, 38, "内容来源：");
  LabelProvider = BubbleLabel(this, 128, 38);
  Prompt(this, 68, 68, "网址：");
  LabelUrl = BubbleLabel(this, 103, 68, 178);
  LabelUrl->SetCursor(ui::crHandPoint);
  MakeUrlLabel(LabelUrl, "");
}

void TFormPortalDocBubbleSmall::Fill(const PortalDocRecord& r, const plat::Rect& anchor) {
  TFormPortalDocBubble::Fill(r, anchor);
  LabelName->SetCaption(zv::GetText(r.Title));
  const std::string key = zv::GetText(r.Provider);
  // The key becomes a code, and the code is looked up under this bubble's own portal type. A code
  // that belongs to another type therefore shows as unknown.
  LabelProvider->SetCaption(PortalProviderName(m_type, IMLParser_GetProviderCode(key.c_str())));
  // Asked for with the same key as the name above, so icon and name speak of one provider.
  ImageHeadPhoto->Picture = SkinPicture(40, 40, [&](plat::BitmapHandle h) {
    return ISkinEngine_GetProviderBitmap40x40(h, key.c_str());
  });
  ImageHeadPhoto->Invalidate();
}
