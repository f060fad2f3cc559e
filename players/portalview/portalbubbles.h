// The four portal bubbles: microblog, movie (film and video channels),
// group buy and RSS. Each takes the capture when filled; a press on its
// address opens it and hides the bubble, a press outside is a leave.
#pragma once

#include "common/records.h"
#include "platform/ui/control.h"
#include "players/shared/bubbleform.h"

// Portal types.
constexpr int kPortalMicroBlog = 0, kPortalMovie = 1, kPortalVideo = 2, kPortalGroupBuy = 3, kPortalRss = 4;

class TFormPortalDocBubble : public TBubbleForm {
 public:
  TFormPortalDocBubble(int width, int height);
  virtual void Fill(const PortalDocRecord& record, const plat::Rect& anchor);
  ui::Label* LabelUrl = nullptr;

 protected:
  bool PassPress(ui::MouseButton button, int x, int y) override;
};

class TFormPortalDocBubble4MicroBlog : public TFormPortalDocBubble {
 public:
  TFormPortalDocBubble4MicroBlog();
  void Fill(const PortalDocRecord& record, const plat::Rect& anchor) override;

  ui::Image *ImageHeadPhoto, *ImageHeadBackup, *ImageProvider16x16;
  ui::Label *LabelName, *LabelLocation, *LabelIntro;
  ui::Label *PromptLocation, *PromptIntro, *PromptUrl;  // "位置：", "简介：", "网址："
  ui::Label *LabelIssueCount, *LabelReCastCount, *LabelFollowCount, *LabelFansCount;
};

// The three small bubbles, 300 x 100: which provider names they know.
class TFormPortalDocBubbleSmall : public TFormPortalDocBubble {
 public:
  explicit TFormPortalDocBubbleSmall(int portalType);
  void Fill(const PortalDocRecord& record, const plat::Rect& anchor) override;

  ui::Image* ImageHeadPhoto;
  ui::Label *LabelName, *LabelProvider;

 private:
  int m_type;
};

class TFormPortalDocBubble4Movie : public TFormPortalDocBubbleSmall {
 public:
  TFormPortalDocBubble4Movie() : TFormPortalDocBubbleSmall(kPortalMovie) {}
};
class TFormPortalDocBubble4GroupBuy : public TFormPortalDocBubbleSmall {
 public:
  TFormPortalDocBubble4GroupBuy() : TFormPortalDocBubbleSmall(kPortalGroupBuy) {}
};
class TFormPortalDocBubble4RSS : public TFormPortalDocBubbleSmall {
 public:
  TFormPortalDocBubble4RSS() : TFormPortalDocBubbleSmall(kPortalRss) {}
};

// The provider name a small bubble of that type shows for a code.
const char* PortalProviderName(int portalType, int32_t code);

// The bubble of a portal type (types 1 and 2 share one); null for other
// types and before Initial.
TFormPortalDocBubble* PortalBubble(int32_t portalType);
