// The mini portal frame: a collapsible group inside a bubble, a 20-pixel
// bar naming the group and its counts over a message list that shows the
// group's share messages a page at a time in one of six layouts. The bar
// click folds the group, grows or shrinks the bubble and its shadow, moves
// the later groups and stores the flag in the core; hovering highlights an
// item, a click selects it and clears the other groups of the bubble.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/sharemsg.h"
#include "platform/bitmap.h"
#include "platform/ui/control.h"
#include "platform/ui/form.h"
#include "platform/ui/timer.h"

class TFrameMiniPortal;

struct TMiniPortalMsgItem {
  int32_t left = 0, top = 0, width = 0, height = 0;  // inside the message list
  int32_t kind = 0;                                   // layout: 0, 4, 5, 6, 8, 9 or 10
  ShareMsgRecord record{};
  int32_t hot = 0, clicked = 0;
};

struct TMiniPortalHotSpot {
  int32_t left = 0, top = 0, width = 0, height = 0;
  int32_t pressed = 0;
  bool Contains(int x, int y) const { return x >= left && x < left + width && y >= top && y < top + height; }
};

class TMiniPortalGroupNode {
 public:
  TMiniPortalGroupNode() = default;
  ~TMiniPortalGroupNode();
  TMiniPortalGroupNode(const TMiniPortalGroupNode&) = delete;
  TMiniPortalGroupNode& operator=(const TMiniPortalGroupNode&) = delete;

  int32_t top = 0;
  int32_t fullHeight = 120;  // bar included
  int32_t index = 0;         // place in the bubble's group list
  int32_t count1 = 0, count2 = 0;
  std::string name;  // GBK
  TFrameMiniPortal* m_pFrameMiniPortal = nullptr;
  int32_t expanded = 0, hot = 0, selected = 0, down = 0;
  std::vector<TMiniPortalMsgItem*> items;  // owned
  int32_t page = 0;
  int32_t firstItem = 0;
  void* rankPage = nullptr;  // set while the first half of a rank list shows
  std::vector<TMiniPortalHotSpot*> hotSpots;  // owned
  TMiniPortalHotSpot* hotSpot = nullptr;
  TMiniPortalHotSpot* pressedHotSpot = nullptr;
  bool m_bValid = true;
  // A released press on a hot spot is handed here.
  std::function<void(TMiniPortalHotSpot&)> OnHotSpotClick;
};

class TFrameMiniPortal : public ui::Frame {
 public:
  explicit TFrameMiniPortal(ui::Control* parent);

  ui::PaintBox* PaintBoxGroupNode;
  ui::PaintBox* PaintBoxMsgList;
  ui::Timer TimerPopupHint;

  TMiniPortalGroupNode* m_pGroupNode = nullptr;
  std::vector<TMiniPortalGroupNode*>* m_pGroupList = nullptr;
  ui::Form* m_pBubble = nullptr;
  int m_nBarX = -1, m_nBarY = -1, m_nListX = -1, m_nListY = -1;
  TMiniPortalMsgItem* m_pClickedItem = nullptr;
  TMiniPortalMsgItem* m_pPrevHotItem = nullptr;
  TMiniPortalMsgItem* m_pHotItem = nullptr;
  int32_t m_nContact = -1;  // negative: the signed-in user
  int32_t m_nFamily = 0;    // 0-2
  int32_t m_nGroup = 0;     // 0-19

  // The events (the list's in its own coordinates).
  void PaintBoxGroupNodePaint();
  void PaintBoxGroupNodeMouseEnter();
  void PaintBoxGroupNodeMouseLeave();
  void PaintBoxGroupNodeMouseDown(ui::MouseButton button, int x, int y);
  void PaintBoxGroupNodeMouseUp(ui::MouseButton button, int x, int y);
  void PaintBoxMsgListPaint();
  void PaintBoxMsgListMouseLeave();
  void PaintBoxMsgListMouseMove(int x, int y);
  void PaintBoxMsgListMouseDown(ui::MouseButton button, int x, int y);
  void PaintBoxMsgListMouseUp(ui::MouseButton button, int x, int y);

  void ExpandGroup();
  void CollapseGroup();

  // What a bubble holding the capture forwards (frame coordinates): to the
  // bar or the list, with their enter and leave.
  void ForwardMove(int x, int y);
  void ForwardDown(ui::MouseButton button, int x, int y);
  void ForwardUp(ui::MouseButton button, int x, int y);

  // The pictures (also what the paint events draw).
  void PaintGroupBar(plat::Bitmap& bar);
  void PaintMsgList(plat::Bitmap& list);
  // Whether PaintMsgList draws a layout (and so fills the list first).
  bool LaysOut() const;
  TMiniPortalMsgItem* ItemAt(int x, int y) const;

 private:
  TMiniPortalHotSpot* HotSpotAt(int x, int y) const;
  void RepaintItem(TMiniPortalMsgItem* item);
  void RepaintBar();
  void ClearOtherFrames();
  void ClearStaleItems();
  void ClearHotSpots();
  void ChangeHeight(bool expand);
  bool m_inBar = false, m_inList = false;
};
