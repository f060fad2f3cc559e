#include "corehub/stores/chatkeeper.h"

#include <condition_variable>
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
#include "platform/xmldoc.h"

namespace {

// Kept by the file's path: the account signed in names it too.
struct TZvKeptChat {
  std::string path;
  plat::XmlDocument doc;
  std::unique_ptr<IZvChatHistory> store;
  std::mutex docLock;        // the document and the store's flags
  bool bSaveFailed = false;  // under docLock
  bool bWaiting = false;     // under g_lock: rows wait for a save due at tmDue
  uint32_t tmDue = 0;        // tick count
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

// True when the file then holds every row appended before the call.
bool Save(TZvKeptChat& k) {
  std::lock_guard<std::mutex> one(g_saveLock);
  std::string bytes;
  {
    std::lock_guard<std::mutex> d(k.docLock);
    if (!k.store->bDirty) return true;
    if (!k.store->TakeSaveBytes(bytes)) {
      k.bSaveFailed = true;
      return false;
    }
    k.store->bDirty = 0;
  }
  if (k.store->WriteSaveBytes(bytes)) return true;
  zv::LogAppendF("IChatHistory_KeepRow() error: %s not saved; its rows are kept for the next save",
                 k.store->m_strFullPath.c_str());
  std::lock_guard<std::mutex> d(k.docLock);
  k.store->bDirty = 1;
  k.bSaveFailed = true;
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
  if (!IChatHistory_Rebuild(0, contact)) return nullptr;
  auto k = std::make_shared<TZvKeptChat>();
  k->path = path;
  k->store = std::make_unique<IZvChatHistory>(path, &k->doc);
  if (!k->store->Initial() || !k->store->LoadFile()) {
    // A row that is not kept is never silent.
    zv::LogAppendF("IChatHistory: cannot open %s: it cannot be read", path.c_str());
    return nullptr;
  }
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
  bool appended = false, saveFailed = false;
  {
    std::lock_guard<std::mutex> d(k->docLock);
    appended = k->store->AppendRow(*row);
    std::swap(saveFailed, k->bSaveFailed);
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
  return !saveFailed;
}

bool CloseKept(const char* contact) {
  std::string path;
  if (contact && !zv::ChatHistoryPath(contact, path)) return true;  // names no file: none kept
  std::vector<std::shared_ptr<TZvKeptChat>> closing;
  std::thread writer;
  {
    std::lock_guard<std::mutex> l(g_lock);
    for (auto it = g_kept.begin(); it != g_kept.end();) {
      if (!contact || (*it)->path == path) {
        closing.push_back(*it);
        it = g_kept.erase(it);
      } else {
        ++it;
      }
    }
    if (!contact) {
      g_stop = true;
      writer = std::move(g_writer);
      g_wake.notify_one();
    }
  }
  if (writer.joinable()) writer.join();
  bool ok = true;
  for (const auto& k : closing) ok = Save(*k) && ok;
  return ok;
}

}  // namespace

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
