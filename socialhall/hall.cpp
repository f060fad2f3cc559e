/*
 * Runs the hidden main form from start to end. WinMainEntry builds the hall form, whose
 * constructor checks the command line and claims the running mark. FormCreate then opens the
 * queue, starts the skin engine and makes the shared bitmaps, and the message loop runs if that
 * succeeded. Host messages enter through WndProc, which hands them to the chat registry or to the
 * platform link, and slots the link reads go on to DispatchHallMsg. m_bInvalid, m_bRichEditReady
 * and m_queueMade record how far the start got, and FormDestroy reads them to decide what to take
 * down.
 */
#include "socialhall/hall.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include "common/imagelib/imagelib.h"
#include "common/pictures/liteimages.h"
#include "common/pictures/pictures.h"
#include "common/pictures/shapes.h"
#include "common/valuetext.h"
#include "platform/files.h"
#include "platform/gui/windows.h"
#include "platform/msgbox.h"
#include "platform/richedit/richedit.h"
#include "skinkit/skinkit.h"
#include "socialhall/chatcompanions.h"
#include "socialhall/chatregistry.h"
#include "socialhall/chatwindow.h"
#include "socialhall/facepicker.h"
#include "socialhall/hallforms.h"
#include "socialhall/halltools.h"

namespace hall {

// Indexed from zero by m_nSkinIndex, so the order of the names matters: FormCreate's 16 picks
// 抽象.jpg.
const char kSkinFileNames[25][32] = {
    "猎豹.jpg",   "情人节.jpg", "人生指南针.jpg", "爱你.jpg",   "海盗.jpg",     "彩虹之恋.jpg", "美食.jpg",
    "月光.jpg",   "花之舞.jpg", "假日之旅.jpg",   "猛犸象.jpg", "小鸟.jpg",     "暖意.jpg",     "桌球.jpg",
    "新城古韵.jpg", "天堂之源.jpg", "抽象.jpg",   "兰博基尼.jpg", "兔宝宝.jpg", "魔法.jpg",     "卵石.jpg",
    "海女.jpg",   "鱼.jpg",     "紫韵.jpg",       "海石.jpg"};

// Set by the constructor before any check, so it also points to a form whose start was refused.
// The destructor clears it if it still points to that form.
TFormVozUduzerHall* FormVozUduzerHall = nullptr;

namespace {

// The constructor reads this one and FormCreate reads the skin step below, so each has to be set
// before that call to have an effect.
bool g_richEditAbsent = false;
int g_failSkinStep = 0;
int g_escaped = 0;

// Drawn on a 40-unit grid and scaled by s. For size 60, s is 1.5 and the blue box runs from 3 to
// 57; the two white strokes meet at (20, 28) on the grid, which becomes (30, 42).
plat::Bitmap BrandMark(int size) {
  namespace sh = zv::pictures::shapes;
  plat::Bitmap b(size, size);
  b.Fill(plat::Rgb(250, 250, 250));
  double s = size / 40.0;
  sh::Paint(b, plat::Rgb(30, 110, 200), sh::RoundBox(2 * s, 2 * s, size - 2 * s, size - 2 * s, 8 * s));
  sh::Paint(b, 0xFFFFFF, sh::Line(11 * s, 12 * s, 20 * s, 28 * s, 3 * s));
  sh::Paint(b, 0xFFFFFF, sh::Line(20 * s, 28 * s, 29 * s, 12 * s, 3 * s));
  return b;
}

std::unique_ptr<plat::Bitmap> Made(int w, int h) { return std::make_unique<plat::Bitmap>(w, h); }

}  // namespace

plat::Bitmap MsgBoxIcon(int which) { return zv::pictures::MsgBoxIcon(which); }

plat::Bitmap BrandMarkPicture(int size) { return BrandMark(size); }

void SetRichEditAbsent(bool absent) { g_richEditAbsent = absent; }
void FailSkinStart(int step) { g_failSkinStep = step; }

// Writing and deleting the marker both take the path from here, so they cannot drift apart.
std::string MarkerPath() { return plat::ProgramFolder() + "sns-out-there.txt"; }

// Text after the digits is not looked at by the checks here.
bool HostNumberAccepted(const std::string& commandLine) {
  size_t i = commandLine.find_first_not_of(" \t");
  if (i == std::string::npos) return false;
  if (commandLine[i] == '+' || commandLine[i] == '-') ++i;
  size_t digits = 0;
  while (i + digits < commandLine.size() && commandLine[i + digits] >= '0' && commandLine[i + digits] <= '9')
    ++digits;
  // Ten digits is the length of 2147483647. "2147483648" passes this test and falls to the range
  // test below, while eleven digits are refused even when they are leading zeros.
  if (digits == 0 || digits > 10) return false;
  int64_t v = zv::LeadingInt(commandLine);
  return v >= 1 && v <= 2147483647LL;
}

// An early return leaves m_bInvalid at 1. The object still exists, and FormCreate turns that state
// into the end of the program.
TFormVozUduzerHall::TFormVozUduzerHall(const std::string& commandLine) {
  Caption = "SNS平台中心大堂";
  SetClientSize(608, 355);
  plat::Rect work = GetWorkAreaRect();
  // Places the form just past the right edge of the work area: with a left of 0 and a width of
  // 1920, it starts at 1921.
  SetBounds(work.left + work.Width() + 1, Top(), Width(), Height());
  FormVozUduzerHall = this;
  SetHallWindow(Handle());
  // The program's icon, for the task bar and window lists: this window's
  // and every one made later.
  const plat::Bitmap icon = BrandMark(32);
  plat::SetWindowIcon(Handle(), icon);
  plat::SetWindowIcon(0, icon);

  ImageMsgBoxInfoIcon = new ui::Image(this);
  ImageMsgBoxInfoIcon->Picture = MsgBoxIcon(0);
  ImageMsgBoxWarningIcon = new ui::Image(this);
  ImageMsgBoxWarningIcon->Picture = MsgBoxIcon(1);
  ImageMsgBoxAttentionIcon = new ui::Image(this);
  ImageMsgBoxAttentionIcon->Picture = MsgBoxIcon(2);
  ImageBrandMark = new ui::Image(this);
  ImageBrandMark->Picture = BrandMark(40);
  ImageBrandMarkRaw = new ui::Image(this);
  ImageBrandMarkRaw->Picture = BrandMark(60);
  Image1x66ReCastSrc = new ui::Image(this);
  Image1x66ReCastSrc->Picture = plat::Bitmap(1, 66);
  ImageList46x20TabBar = zv::pictures::ImageList46x20TabBar();  // the mini pages' tab cells
  // These images serve as stores of pictures for other code and are not meant to be seen on the
  // form.
  for (ui::Image* i : {ImageMsgBoxInfoIcon, ImageMsgBoxWarningIcon, ImageMsgBoxAttentionIcon, ImageBrandMark,
                       ImageBrandMarkRaw, Image1x66ReCastSrc})
    i->Hide();
  // Its address is passed on below, so it is static and outlives this constructor.
  static plat::Bitmap brand16 = BrandMark(16);
  SetMsgBoxIcons({&ImageMsgBoxInfoIcon->Picture, &ImageMsgBoxWarningIcon->Picture,
                  &ImageMsgBoxAttentionIcon->Picture, &brand16});

  m_link = std::make_unique<zv::PlatformLinkProgram>(zv::kSocialHallLink, Handle());
  m_link->onSlot = [this](const uint8_t* slot) { DispatchHallMsg(*this, slot); };
  TimerCheckMinimizedIMPChat.SetEnabled(false);
  TimerCheckMinimizedIMPChat.SetInterval(500);
  TimerCheckMinimizedIMPChat.SetOnTimer([this](ui::Timer&) { CheckMinimizedIMPChat(*this); });
  m_link->onEnd = [] { ui::Application::Current().Terminate(); };
  // ui::Message is given no sender here, so the process id is kept from the raw message for
  // WndProc to pass to the link.
  m_events.OnMessage = [this](plat::WindowMessage& m, bool&) {
    if (m.window == Handle()) m_lastSender = m.senderPid;
  };

  if (!HostNumberAccepted(commandLine)) {
    plat::MessageBox("请勿独立运行本程序      ", "注意", plat::kMbIconExclamation);
    return;
  }
  zv::PlatformLinkProgram::Start start;
  try {
    start = m_link->CreateRunningMark();
  } catch (const std::exception&) {
    plat::MessageBox("未能创建SnsPlatform内存标识...   ", "重要提示", plat::kMbIconExclamation);
    return;
  }
  if (start == zv::PlatformLinkProgram::Start::Failed) {
    plat::MessageBox("创建SnsPlatform内存标识失败...   ", "重要提示", plat::kMbIconExclamation);
    return;
  }
  // A second instance leaves without a box. Since m_bInvalid stays 1, its FormDestroy does not
  // delete the marker file of the instance already running.
  if (start == zv::PlatformLinkProgram::Start::SecondInstance) return;
  m_bInvalid = 0;
  std::memset(m_MyMiniSpace, 0, sizeof m_MyMiniSpace);
  int32_t v = 1001;
  std::memcpy(m_MyMiniSpace + 28, &v, 4);
  v = 1205;
  std::memcpy(m_MyMiniSpace + 100, &v, 4);
  m_RichMediaNames = std::make_unique<plat::StringList<TVekorRichMediaFileName>>();
  m_strMyHeadPath = plat::ProgramFolder() + "../GlobalActFace/L0-C.bmp";
  // If this fails, m_bRichEditReady stays 0 and FormCreate refuses to start. The first chat
  // position is 5 percent of the work area's size: 1920 x 1080 gives 96 and 54.
  if (!g_richEditAbsent && plat::RegisterRichEditClass()) {  // in place of loading the library
    m_nCascadeLeft = m_nNextChatLeft = work.Width() * 5 / 100;
    m_nCascadeTop = m_nNextChatTop = work.Height() * 5 / 100;
    m_bRichEditReady = 1;
  }
}

TFormVozUduzerHall::~TFormVozUduzerHall() {
  FormDestroy();
  if (FormVozUduzerHall == this) FormVozUduzerHall = nullptr;
}

// Each failure asks the application to end and returns false, and WinMainEntry then skips the
// loop. What was already made is left for FormDestroy.
bool TFormVozUduzerHall::FormCreate() {
  auto fail = [] {
    ui::Application::Current().Terminate();
    return false;
  };
  if (!m_bRichEditReady || m_bInvalid) return fail();
  bool queued;
  try {
    queued = m_link->CreatePlatformQueue();  // starts the handshake timer
  } catch (const std::exception&) {
    plat::MessageBox("VozUduzer窗口：无法内存标识失败", "错误", plat::kMbIconStop);
    return fail();
  }
  if (!queued) {
    plat::MessageBox("VozUduzer窗口：创建内存标识失败", "错误", plat::kMbIconStop);
    return fail();
  }
  // From here on FormDestroy also takes down the registry and the skin engine, even if a later
  // step fails.
  m_queueMade = true;
  m_nSkinIndex = 16;
  const std::string skin = plat::ProgramFolder() + "../GlobalSkin/" + kSkinFileNames[m_nSkinIndex];
  if (!plat::FileExists(skin)) {
    ShowSkinnedMessageBox(1, "注意", "系统皮肤文件丢失，请重新安装MV。");
    return fail();
  }
  // The conditions run left to right, so a forced failure stops just before its own step: with 2,
  // the skin is loaded and the menu shadow is never tried.
  if (g_failSkinStep == 1 || !ISkinEngine_InitialMain(skin.c_str()) || g_failSkinStep == 2 ||
      !ISkinEngine_InitialMenuShadow() || g_failSkinStep == 3 || !ISkinEngine_InitialMiniPortalShadow())
    return fail();
  for (int i = 0; i < 6; ++i) m_MyMiniPages.push_back(std::make_unique<TZvShareMsgList>());

  m_bmpMyHead60 = Made(60, 60);
  m_bmpMyHead40 = Made(40, 40);
  m_bmpMyHead40Grey = Made(40, 40);
  m_bmpFill40 = Made(40, 40);
  // 16448250 is 0xFAFAFA, the same light grey as Rgb(250, 250, 250) behind the brand mark.
  m_bmpFill40->Fill(16448250);
  m_bmpFill60 = Made(60, 60);
  m_bmpFill60->Fill(16448250);
  m_bmpFill18 = Made(18, 18);
  m_bmpFill18->Fill(16448250);
  m_bmpFill18->SetTransparent(true);
  m_bmp58x70 = Made(58, 70);
  m_bmp5x70 = Made(5, 70);
  m_bmp1x70 = Made(1, 70);
  m_bmp3x66 = Made(3, 66);
  m_bmp3x66->SetTransparent(true);
  m_bmp3x66->SetTransparentColor(0);
  m_bmp1x66 = Made(1, 66);
  m_bmp5x140 = Made(5, 140);
  m_bmp5x140->SetTransparent(true);
  m_bmp5x140->SetTransparentColor(0);
  m_bmp1x140 = Made(1, 140);
  *m_bmpMyHead60 = ImageBrandMarkRaw->Picture;
  *m_bmpMyHead40 = ImageBrandMark->Picture;
  *m_bmpMyHead40Grey = *m_bmpMyHead40;
  hall::GreyInPlace(*m_bmpMyHead40Grey);

  // The brand marks are already in place, so a missing file still leaves usable pictures.
  if (plat::FileExists(m_strMyHeadPath)) LoadMyHead(m_strMyHeadPath);
  g_pMsgViewList = new TMsgViewList();
  plat::WriteFile(MarkerPath(), "socialhall Start ...\n");  // a file that cannot be written is borne
  return true;
}

void TFormVozUduzerHall::LoadMyHead(const std::string& path) {
  // The bitmaps exist only between FormCreate and FormDestroy; a call outside that span does
  // nothing.
  if (!m_bmpMyHead60) return;
  plat::Bitmap head(60, 60);
  if (head.LoadFile(path) && head.Width() > 0) {
    *m_bmpMyHead60 = head;
    plat::StretchHalftone(*m_bmpMyHead40, 0, 0, 40, 40, head, 0, 0, 60, 60);
  } else {
    *m_bmpMyHead40 = ImageBrandMark->Picture;
  }
  *m_bmpMyHead40Grey = *m_bmpMyHead40;
  // Greying changes the picture itself, so it works on a fresh copy of the 40 picture, whichever
  // branch filled that.
  hall::GreyInPlace(*m_bmpMyHead40Grey);
}

// Called by WinMainEntry and again by the destructor; m_destroyed makes the second call do
// nothing. The registry goes first, while the bitmaps, the skin and the link that its windows may
// use still exist.
void TFormVozUduzerHall::FormDestroy() {
  if (m_destroyed) return;
  m_destroyed = true;
  if (m_queueMade) {  // only the one running instance made the registry
    delete g_pMsgViewList;  // closes the windows still open
    g_pMsgViewList = nullptr;
  }
  TimerCheckMinimizedIMPChat.SetEnabled(false);
  if (m_queueMade) {
    ISkinEngine_UninitialMain();
    ISkinEngine_UninitialMenuShadow();
    ISkinEngine_UninitialMiniPortalShadow();
  }
  m_MyMiniPages.clear();
  for (auto* b : {&m_bmpMyHead60, &m_bmpMyHead40, &m_bmpMyHead40Grey, &m_bmpFill40, &m_bmpFill60, &m_bmpFill18,
                  &m_bmp58x70, &m_bmp5x70, &m_bmp1x70, &m_bmp3x66, &m_bmp1x66, &m_bmp5x140, &m_bmp1x140})
    b->reset();
  m_RichMediaNames.reset();
  m_bRichEditReady = 0;
  if (!m_bInvalid) plat::DeleteFile(MarkerPath());
  m_link.reset();  // the queue mapping, then the running mapping
}

void TFormVozUduzerHall::WndProc(ui::Message& message) {
  Inherited(message);
  // Messages can arrive before the constructor has made the link and after FormDestroy has dropped
  // it.
  if (!m_link) return;
  plat::WindowMessage m{Handle(), message.Msg, message.WParam, message.LParam, m_lastSender};
  // Registry messages count only when the link accepts them as coming from the host; otherwise
  // they are dropped here and never reach OnMessage.
  if (m.message >= WM_VOZUDUZER_ONLINE && m.message <= WM_VOZUDUZER_CLOSE_ALL_CHATS) {
    if (m_link->FromHost(m)) RegistryMessage(*this, m.message);
    return;
  }
  m_link->OnMessage(m);
  m_nKeepAliveTicks = m_link->m_nKeepAliveTicks;
}

// ---------------------------------------------------------------------------

namespace {

void ShowException(const std::string& what) {
  plat::MessageBox(what, ui::Application::Current().Title, plat::kMbIconStop);
}

}  // namespace

int EscapedExceptionCount() { return g_escaped; }
void ResetEscapedExceptions() { g_escaped = 0; }

// The first and third exceptions open a box, the first ten add a log line, and from the eleventh
// on they are only counted. The log line is fixed, so the exception's own text appears in the box
// alone.
void OnEscapedException(const std::string& what) {
  ++g_escaped;
  if (g_escaped == 1 || g_escaped == 3) ShowException(what);
  if (g_escaped <= 10) {
    // Beside every other line of the program, in its folder.
    if (FILE* f = std::fopen((plat::ProgramFolder() + "vevevidav.log").c_str(), "a+")) {
      std::fputs("socialhall.exe: Call WinMain() Application->ShowException()\n", f);
      std::fclose(f);
    }
  }
}

int WinMainEntry(const std::string& commandLine) {
  ui::Application app;
  app.Title = "MVTovrelSNS平台";
  app.OnException = OnEscapedException;
  app.MainFormOnTaskBar = false;
  TChatFormMaker chatForms;
  SetChatFormMaker(&chatForms);
  // Made by hand because it needs the command line, then given to the application like the other
  // forms.
  auto* hallForm = new TFormVozUduzerHall(commandLine);
  app.Adopt(hallForm);
  app.CreateForm<TFormToolMsgSplash>();
  app.CreateForm<TFormToolSelectCustomFace>();
  app.CreateForm<TFormBitmapBuffer>();
  app.CreateForm<TFormExMessageBox>();
  app.CreateForm<TFormImageLibLite>();
  app.CreateForm<TFormSimulateBarDrag>();
  app.CreateForm<TFormIMPAnimOutOfChat>();
  app.ShowMainForm = false;
  // FormCreate waits until the tool forms exist. If it fails the loop is skipped, but the clean-up
  // below still runs and the result is still 0.
  if (hallForm->FormCreate()) app.Run();  // handlers' exceptions go to OnEscapedException
  hallForm->FormDestroy();  // the chat windows go before their maker
  // chatForms is a local, so the registered pointer is cleared before it goes out of scope.
  SetChatFormMaker(nullptr);
  return 0;
}

}  // namespace hall
