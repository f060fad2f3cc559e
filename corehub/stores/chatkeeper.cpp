#include "corehub/stores/chatkeeper.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/log.h"
#include "common/msgnodes.h"
#include "corehub/stores/chathistory.h"
#include "corehub/stores/storefamilies.h"
#include "corehub/stores/storefamily_exports.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/xmldoc.h"

namespace {

// Kept by the file's path: the account signed in names it too.
struct TZvKeptChat {
  std::string path;
  std::string contact;
  plat::XmlDocument doc;
  std::unique_ptr<IZvChatHistory> store;
  std::mutex docLock;        // the document and the store's flags
  // Under g_saveLock: the rows the file holds, and whether its saves fail
  // (from the first failed save to the next good one).
  int32_t nSavedRows = 0;
  bool bFailing = false;
  bool bWaiting = false;     // under g_lock: rows wait for a save due at tmDue
  uint32_t tmDue = 0;        // tick count
};

// A history whose saves began to fail, or work again, with its rows that
// were not saved then or are saved now.
struct TZvSaveNews {
  std::string contact;
  bool saved;
  int32_t first, last;
};

std::mutex g_lock;  // the list, the due times and the thread
std::condition_variable g_wake;
std::vector<std::shared_ptr<TZvKeptChat>> g_kept;
std::thread g_writer;
bool g_stop = false;
// A process that ends without closing them stops the thread unsaved.
struct TZvWriterStop {
  ~TZvWriterStop() {
    {
      std::lock_guard<std::mutex> l(g_lock);
      g_stop = true;
      g_wake.notify_one();
    }
    if (g_writer.joinable()) g_writer.join();
  }
} g_writerStop;
// One save at a time: the bytes taken last are the bytes written last.
std::mutex g_saveLock;
std::mutex g_newsLock;
std::deque<TZvSaveNews> g_news;

void Tell(const TZvKeptChat& k, bool saved, int32_t first, int32_t last) {
  std::lock_guard<std::mutex> l(g_newsLock);
  g_news.push_back({k.contact, saved, first, last});
}

// True when the file then holds every row appended before the call. A
// failed save keeps the rows in the document for the next one; the first
// failure and the next good save are told (IChatHistory_TakeSaveNews).
bool Save(TZvKeptChat& k) {
  std::lock_guard<std::mutex> one(g_saveLock);
  std::string bytes;
  int32_t rows = 0;
  bool taken = false;
  {
    std::lock_guard<std::mutex> d(k.docLock);
    if (!k.store->bDirty) return true;
    rows = k.store->GetRowCount();
    taken = k.store->TakeSaveBytes(bytes);
    if (taken) k.store->bDirty = 0;
  }
  // One box a failure: the saves that fail after it are not shown again.
  if (taken && k.store->WriteSaveBytes(bytes, !k.bFailing)) {
    if (k.bFailing) Tell(k, true, k.nSavedRows + 1, rows);
    k.bFailing = false;
    k.nSavedRows = rows;
    return true;
  }
  zv::LogAppendF("IChatHistory_KeepRow() error: %s not saved; rows %d to %d are kept in memory for the next save",
                 k.store->m_strFullPath.c_str(), static_cast<int>(k.nSavedRows + 1), static_cast<int>(rows));
  if (!k.bFailing) Tell(k, false, k.nSavedRows + 1, rows);
  k.bFailing = true;
  std::lock_guard<std::mutex> d(k.docLock);
  k.store->bDirty = 1;
  return false;
}

void WriterLoop() {
  std::unique_lock<std::mutex> l(g_lock);
  while (!g_stop) {
    std::shared_ptr<TZvKeptChat> next;
    uint32_t now = plat::TickCount();
    for (const auto& k : g_kept)
      if (k->bWaiting && (!next || int32_t(k->tmDue - next->tmDue) < 0)) next = k;
    if (!next) {
      g_wake.wait(l);
      continue;
    }
    if (int32_t(next->tmDue - now) > 0) {
      plat::CurrentClock().WaitFor(l, g_wake, next->tmDue - now);
      continue;
    }
    next->bWaiting = false;
    l.unlock();
    Save(*next);
    l.lock();
  }
}

std::shared_ptr<TZvKeptChat> Open(const char* contact, const std::string& path) {
  // A file that cannot be made from its template yet (a read-only folder,
  // a full disk): its rows are kept on the template's document, like rows
  // whose save failed, until a save makes the file.
  const bool made = IChatHistory_Rebuild(0, contact);
  std::string blank;
  if (!made && (plat::FileExists(path) || plat::FolderExists(path) || !zv::ChatTemplateBytes(blank))) return nullptr;
  auto k = std::make_shared<TZvKeptChat>();
  k->path = path;
  k->contact = contact;
  k->store = std::make_unique<IZvChatHistory>(path, &k->doc);
  k->store->m_strTemplatePath = zv::ChatTemplatePath();
  if (!k->store->Initial() || !(made ? k->store->LoadFile() : k->doc.LoadInPlace(std::move(blank)))) {
    // A row that is not kept is never silent.
    zv::LogAppendF("IChatHistory: cannot open %s: it cannot be read", path.c_str());
    return nullptr;
  }
  if (made) k->store->FinishLoad();
  else k->store->bLoaded = 1;
  k->nSavedRows = made ? k->store->GetRowCount() : 0;
  return k;
}

bool KeepRow(const char* contact, const TZvChatMsgChunk* row) {
  std::string path;
  if (!row || !zv::ChatHistoryPath(contact, path)) return false;
  std::shared_ptr<TZvKeptChat> k;
  {
    std::lock_guard<std::mutex> l(g_lock);
    for (const auto& kept : g_kept)
      if (kept->path == path) k = kept;
  }
  if (!k) {
    if (!(k = Open(contact, path))) return false;
    std::lock_guard<std::mutex> l(g_lock);
    g_kept.push_back(k);
  }
  bool appended = false;
  {
    std::lock_guard<std::mutex> d(k->docLock);
    appended = k->store->AppendRow(*row);
  }
  if (!appended) return false;
  std::lock_guard<std::mutex> l(g_lock);
  if (!k->bWaiting) {
    k->bWaiting = true;
    k->tmDue = plat::TickCount() + zv::kChatSaveDelayMs;
    if (!g_writer.joinable()) {
      g_stop = false;
      try {
        g_writer = std::thread(WriterLoop);
      } catch (...) {
        zv::LogAppend("IChatHistory_KeepRow() error: no thread for the saves; the rows wait for the close");
      }
    }
    g_wake.notify_one();
  }
  return true;
}

bool CloseKept(const char* contact) {
  std::string path;
  if (contact && !zv::ChatHistoryPath(contact, path)) return true;  // names no file: none kept
  std::vector<std::shared_ptr<TZvKeptChat>> closing;
  std::thread writer;
  {
    std::lock_guard<std::mutex> l(g_lock);
    for (const auto& k : g_kept)
      if (!contact || k->path == path) closing.push_back(k);
    if (!contact) {
      g_stop = true;
      writer = std::move(g_writer);
      g_wake.notify_one();
    }
  }
  if (writer.joinable()) writer.join();
  // A history whose save fails stays kept, its rows with it, for the next
  // save (a later row's, or the next close).
  bool ok = true;
  for (const auto& k : closing) {
    bool saved = Save(*k);
    ok = saved && ok;
    if (!saved) continue;
    std::lock_guard<std::mutex> l(g_lock);
    for (auto it = g_kept.begin(); it != g_kept.end(); ++it)
      if (*it == k) {
        g_kept.erase(it);
        break;
      }
  }
  return ok;
}

}  // namespace

namespace zv {

bool KeptChatBytes(const std::string& path, std::string& bytes) {
  std::shared_ptr<TZvKeptChat> k;
  {
    std::lock_guard<std::mutex> l(g_lock);
    for (const auto& kept : g_kept)
      if (kept->store->m_strFullPath == path) k = kept;
  }
  if (!k) return false;
  std::lock_guard<std::mutex> d(k->docLock);
  if (!k->store->bDirty) return false;
  bytes = k->doc.SaveToBytes();
  return !bytes.empty();
}

}  // namespace zv

bool IChatHistory_TakeSaveNews(char* contact, int32_t* saved, int32_t* first, int32_t* last) {
  if (!contact || !saved || !first || !last) return false;
  std::lock_guard<std::mutex> l(g_newsLock);
  if (g_news.empty()) return false;
  const TZvSaveNews& n = g_news.front();
  std::memset(contact, 0, kChatContactTextSize);
  std::memcpy(contact, n.contact.data(), std::min<size_t>(n.contact.size(), kChatContactTextSize - 1));
  *saved = n.saved ? 1 : 0;
  *first = n.first;
  *last = n.last;
  g_news.pop_front();
  return true;
}

bool IChatHistory_KeepRow(const char* contact, const TZvChatMsgChunk* row) {
  try {
    return KeepRow(contact, row);
  } catch (...) {
    return false;
  }
}

bool IChatHistory_CloseKept(const char* contact) {
  try {
    return CloseKept(contact);
  } catch (...) {
    return false;
  }
}
