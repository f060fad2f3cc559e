// The chat history store: one contact's chat document
// ("MsgBox\<own id>-<contact>.chat.zv!"), whose rows it reads by row number
// into the in-memory chat rows (IChatHistory_AddMsgRow), appends to and
// saves one at a time, counts and trims from the oldest. It opens the path
// it is given and never binds a tree view.
//
// Document body (qelo namespace): chat holds msgrow elements, oldest first;
// msgrow (sender, name, date) with the Base64 message as its text. Rows are
// numbered from 1, counting only elements named exactly "qelo:msgrow".
#pragma once

#include <cstdint>
#include <string>

#include "common/msgnodes.h"
#include "corehub/storage/qelobase.h"

class IZvChatHistory : public IZvQeloBaseStorage {
 public:
  IZvChatHistory(const std::string& path, plat::XmlDocument* doc);

  // Slot 0: clears bDirty, sets bValid.
  bool Initial() override;
  void MarkModified() override;
  void Reserved() override {}
  bool RebuildXML() override { return true; }

  // Slot 4: adds the rows nFirstRowNo..nLastRowNo to the in-memory rows
  // (which it does not empty), a row as the own account's when its sender
  // is the signed-in id; a row whose sender is no account number is passed
  // over with a log line and stays in the document as it is. False without
  // a loaded document, with a negative or reversed range, or without RDF,
  // seg_content or chat; true otherwise, also when no row lies in the
  // range. The view is not used.
  bool LoadXML(plat::TreeView* view) override;
  bool LoadXML() { return LoadXML(nullptr); }

  // Appends the row and saves the whole document; false, changing nothing,
  // without a loaded document or its chat element; otherwise the save's
  // result (a failed save leaves the row in the document in memory).
  bool AddMsgRow2DiskCache(const TZvChatMsgChunk& row);
  // The append alone: the row in the document in memory, bDirty set; false
  // as above.
  bool AppendRow(const TZvChatMsgChunk& row);
  // Appends one row element at the end of chat.
  void AddMsgRowElement(const TZvChatMsgChunk& row, plat::XmlNode chat);
  // Row elements of the document; 0 without a loaded document or body.
  int32_t GetRowCount() const;
  // Removes the oldest row from the document in memory only; the caller
  // saves with Update2DiskCache.
  void DeleteFirstRow();
  bool Update2DiskCache();

  int32_t bValid = 0;
  int32_t nFirstRowNo = -1;
  int32_t nLastRowNo = -1;  // inclusive
};
