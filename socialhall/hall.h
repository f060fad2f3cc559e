// The hall: socialhall's hidden main form. It takes the host's number from
// the command line, marks the one running instance, sets up the skin and
// the shared bitmaps, and holds the platform link to the host.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/platformlink.h"
#include "common/sharemsg.h"
#include "socialhall/hallmsgs.h"
#include "platform/bitmap.h"
#include "platform/paint/imagelist.h"
#include "platform/stringlist.h"
#include "platform/ui/application.h"
#include "platform/ui/control.h"
#include "platform/ui/form.h"
#include "platform/ui/timer.h"

namespace hall {

// The skin pictures by index, 32-byte GBK entries.
extern const char kSkinFileNames[25][32];

// The host's number: blanks, an optional sign, then digits; true when it is
// 1 .. 2^31 - 1 (a longer run of digits is refused, never wrapped).
bool HostNumberAccepted(const std::string& commandLine);

// Seam: the rich edit class counts as not registered.
void SetRichEditAbsent(bool absent);
// Seam: the skin set-up's step (1 the skin, 2 the menu shadow, 3 the bubble
// shadow) fails; 0 for none.
void FailSkinStart(int step);

class IChatWindow;

class TFormVozUduzerHall : public ui::Form {
 public:
  explicit TFormVozUduzerHall(const std::string& commandLine);
  ~TFormVozUduzerHall() override;

  // OnCreate: false (and the application told to end) on any failure.
  bool FormCreate();
  void FormDestroy();
  void WndProc(ui::Message& message) override;
  zv::PlatformLinkProgram* Link() { return m_link.get(); }

  // The senders (hallmsgs.cpp): each fills the one outgoing slot, writes it
  // and posts data-waiting on success; true when it went in.
  bool SendFontSettings();
  bool SendReplyMsg(const ShareMsgRecord& record);
  bool SendForwardMsg(const ShareMsgRecord& record);
  bool SendRecastMsg(const ShareMsgRecord& record);
  // Only a web address (OpenableUrl) is sent; anything else is logged.
  bool SendOpenUrl(uint16_t srvCls, const std::string& text, int32_t zvidLow, int32_t zvidHigh);
  // Any code about a contact with its payload; SendCodeOnly keeps the ids
  // of the message before.
  bool SendSnsMsg(int32_t code, uint16_t srvCls, uint64_t zvid, const void* payload, size_t bytes);
  bool SendCodeOnly(int32_t code);
  // The same without the post.
  bool WriteSnsMsg(int32_t code, uint16_t srvCls, uint64_t zvid, const void* payload, size_t bytes);
  void PostDataWaiting();
  // The chat window registry (chatregistry.cpp).
  IChatWindow* NewIMPChat(uint16_t srvCls, int32_t zvidLow, int32_t zvidHigh, const std::string& headPath,
                          const std::string& nickname, int32_t status, const std::string& digest);
  ui::Timer TimerCheckMinimizedIMPChat;
  // My head picture from the file into the 60, 40 and grey 40 pictures;
  // one that cannot be read leaves the brand marks.
  void LoadMyHead(const std::string& path);
  uint8_t m_OutSlot[kSnsSlotSize] = {};

  int32_t m_bInvalid = 1;
  int32_t m_bRichEditReady = 0;
  int32_t m_nKeepAliveTicks = 0;
  uint16_t m_wMySrvCls = 1;
  int32_t m_MyZVID[2] = {0, 0};
  char m_szMyChatName[13] = {};
  int32_t m_MyFont[6] = {8, 0, 9, 0, 0, 0};
  std::string m_strMyHeadPath;
  std::unique_ptr<plat::Bitmap> m_bmpMyHead60, m_bmpMyHead40, m_bmpMyHead40Grey;
  std::unique_ptr<plat::Bitmap> m_bmpFill40, m_bmpFill60, m_bmpFill18, m_bmp58x70, m_bmp5x70, m_bmp1x70, m_bmp3x66,
      m_bmp1x66, m_bmp5x140, m_bmp1x140;
  int32_t m_nMyStatus = 1;
  std::string m_strMyNickname;
  int32_t m_nSkinIndex = 0;
  uint8_t m_MyMiniSpace[804] = {};
  std::vector<std::unique_ptr<TZvShareMsgList>> m_MyMiniPages;
  int32_t m_nMyMiniPageTab = 0;
  std::unique_ptr<plat::StringList<TVekorRichMediaFileName>> m_RichMediaNames;  // by id or MD5
  int32_t m_nCascadeLeft = 0, m_nCascadeTop = 0, m_nNextChatLeft = 0, m_nNextChatTop = 0;

  // The form resource's pictures.
  ui::Image *ImageMsgBoxInfoIcon, *ImageMsgBoxWarningIcon, *ImageMsgBoxAttentionIcon;
  ui::Image *ImageBrandMark, *ImageBrandMarkRaw, *Image1x66ReCastSrc;
  plat::ImageList ImageList20x20{20, 20}, ImageList26x26{26, 26}, ImageList32x32{32, 32}, ImageList38x38{38, 38},
      ImageList44x44{44, 44}, ImageList46x20TabBar{46, 20}, ImageList58x70{58, 70}, ImageList5x70{5, 70},
      ImageList1x70{1, 70}, ImageList3x66{3, 66}, ImageList1x140{1, 140}, ImageList5x140{5, 140};

 private:
  std::unique_ptr<zv::PlatformLinkProgram> m_link;
  ui::ApplicationEvents m_events;
  int32_t m_lastSender = 0;
  bool m_queueMade = false;
  bool m_destroyed = false;
};

extern TFormVozUduzerHall* FormVozUduzerHall;

// The program: the forms in their order, the loop, then 0.
int WinMainEntry(const std::string& commandLine);
// Exceptions that escaped a handler, as the entry counts them.
int EscapedExceptionCount();
// The entry's handling of one escaped exception (shown for the first and
// third, logged for the first ten).
void OnEscapedException(const std::string& what);
void ResetEscapedExceptions();

// The form resource's pictures: the box icons (0 information, 1 warning,
// 2 attention; 38 x 38 on a white key) and the brand mark of a size.
plat::Bitmap MsgBoxIcon(int which);
plat::Bitmap BrandMarkPicture(int size);

// The marker file of a running instance.
std::string MarkerPath();

}  // namespace hall
