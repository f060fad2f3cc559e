// The chat histories kept open for the contacts being chatted with, so
// that a row costs an append to the document in memory instead of a load
// and a safe save of the whole file. A thread of the keeper's own saves a
// history (the store's safe save, backups and all) once its oldest unsaved
// row is kChatSaveDelayMs old; closing saves at once. A killed process thus
// loses the rows of its last kChatSaveDelayMs plus the one save under way,
// never a row saved before and never the file.
//
// Each history has its own document object, apart from the single store of
// the IChatHistory_ slot; IChatHistory_New saves and closes the kept history
// of its contact first, so that the slot's store reads every row.
#pragma once

#include <cstdint>
#include <string>

#include "common/export.h"

struct TZvChatMsgChunk;

namespace zv {

inline constexpr int kChatSaveDelayMs = 150;

// The document of the kept history whose store has the full path (its
// m_strFullPath) when it holds rows its file
// does not (its save failed or waits): what a reader of the history takes
// in place of the file. False when there is none.
bool KeptChatBytes(const std::string& path, std::string& bytes);

// The bytes of the chat history's template. False when it cannot be read.
bool ChatTemplateBytes(std::string& bytes);
// The install's "Template\Recent.chat.zv!", from which a chat file is made.
std::string ChatTemplatePath();

}  // namespace zv

// The contact text's room in IChatHistory_TakeSaveNews, its end included.
inline constexpr int32_t kChatContactTextSize = 24;

// Appends the row to the contact's kept history, opened first when it is
// not kept yet (the file made from the template when missing, then
// loaded; a file that cannot be made yet is made by the first save that
// works, its rows kept till then). False when the history cannot be
// opened or has no chat element.
// A save that fails keeps the rows in memory, saved again with the next row
// or at close; it is told by IChatHistory_TakeSaveNews.
ZV_EXPORT bool ZV_STDCALL IChatHistory_KeepRow(const char* contact, const TZvChatMsgChunk* row);
// Saves and closes the contact's kept history, or every kept one (and
// stops the keeper's thread) for a null contact: at sign-out, when the
// history is to be read from its file, and at the core's stop. False when
// a save failed: that history stays kept with its rows.
ZV_EXPORT bool ZV_STDCALL IChatHistory_CloseKept(const char* contact);
// The oldest news of the kept histories' saves, taken: the contact text
// (kChatContactTextSize bytes), saved 0 when its saves began to fail (once
// until one works again), 1 when one worked again, and the rows (numbered
// from 1 in the file) not saved then, or saved now. False when there is none.
ZV_EXPORT bool ZV_STDCALL IChatHistory_TakeSaveNews(char* contact, int32_t* saved, int32_t* first, int32_t* last);
