// IMsgBox_LoadMsgFileItem of a 768 KB and a 2 MB item against opening the
// fragment file, pread of as many bytes and closing it; and
// IChatHistory_AddMsgRow2DiskCache on a history of 1000 rows against
// pugixml appending the same row element and saving the file, and against
// the store's own append without the family; and a row kept in the open
// history (IChatHistory_KeepRow) against the same pugixml append and save.
// Prints the ratios at the end. The appends run 1000 times, so that the
// documents grow alike.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <pugixml.hpp>

#include "common/hostdocs.h"
#include "common/msgnodes.h"
#include "common/records.h"
#include "corehub/stores/chatkeeper.h"
#include "corehub/api/actenv_exports.h"
#include "corehub/runtime/sharechunk.h"
#include "corehub/signin/actenv.h"
#include "corehub/signin/coreglobals.h"
#include "corehub/signin/testrecords.h"
#include "corehub/storage/docchunks.h"
#include "corehub/storage/docskeleton.h"
#include "corehub/storage/qeloitems.h"
#include "corehub/stores/chathistory.h"
#include "corehub/stores/msgbox.h"
#include "corehub/stores/msgbox_exports.h"
#include "corehub/stores/storefamily_exports.h"
#include "platform/files.h"
#include "platform/treeview.h"
#include "platform/xmldoc.h"
#include "tests/support/benchratio.h"

namespace {

// The sizes also appear as text in the benchmark names listed in main, so both places must change
// together.
constexpr size_t kSmall = 786432, kLarge = 2097152;
// Equals the fixed iteration count of the append benchmarks, so each document grows from 1000 to
// 2000 rows while it is timed.
constexpr int kRows = 1000;

std::string TempFolder() {
  return zvbench::NewFolder("families");
}

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  // The factor 131 alone would repeat every 256 bytes; adding i / 977 shifts the pattern by one
  // every 977 bytes. Bytes 0, 1 and 2 are 0, 131 and 6 (262 & 0xFF), and byte 977 is 244.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 977) & 0xFF);
  return s;
}

// Carries the same attributes and text that BM_PugixmlAppendAndSave appends, so old and new rows
// weigh the same there.
const char* kRow = "<qelo:msgrow sender=\"10001\" name=\"0KHD9w==\" date=\"2012/07/01 08:30:00\">xOO6ww==</qelo:msgrow>";

// An install with an open account: a box holding one item of each size,
// and a chat history of kRows rows opened through the family.
struct Fixture {
  Fixture() : base(TempFolder()), records(base) {
    // The share chunks must stand before the host documents are put into them. IChatHistory_New
    // later takes its document from such a chunk and fails without one.
    VekorInitialShareChunk();
    zv::AddDocumentShareChunks();
    zv::CreateHostDocuments(&VekorSetShareChunk);
    // The record is read, changed and written back, so its other fields survive. The + 1 copies
    // the terminator as well.
    auto rec = std::make_unique<ActMasterRecord>();
    IActEnv_GetActMaster(rec.get());
    std::string folder = base + "Act/";
    std::memcpy(rec->szAccountFolder, folder.c_str(), folder.size() + 1);
    IActEnv_SetActMaster(rec.get());
    // The user's number begins the chat file name, so it has to agree with the 10001 in the paths
    // below and in the benchmarks.
    g_pZvActEnvConfig->pUserDoc->ui64ZVID = 10001;
    plat::CreateFolders(folder + "MsgBox");

    zv::OwnQeloItems(tv);
    box = std::make_unique<IZvMsgBox>(base + "Mv/Box.box.zv!", &boxDoc);
    box->CreateNewBox("Box", "Box");
    box->LoadXML(&tv);
    // The small item is saved before the large one. BM_PreadFragment relies on where each lands:
    // m_strPrvFile for the small, m_strPrv2File for the large. The id holds the size, which is how
    // BM_LoadMsgFileItem finds its item.
    for (size_t n : {kSmall, kLarge}) {
      TMsgFileItem* item = nullptr;
      std::string id = "f" + std::to_string(n), content = Pattern(n);
      zv::NewMsgFileItem(id, "./" + id, 1, 1, 0, 0, 0, &item);
      IMsgBox_SaveMsgFileItem(box.get(), tv.GetFirstNode(), item, content.data(), static_cast<int32_t>(n),
                              static_cast<uint32_t>(n));
    }

    std::string rows;
    for (int i = 0; i < kRows; ++i) rows += kRow;
    chatBytes = zv::BlankDocumentHead() + "<qelo:chat>" + rows + "</qelo:chat>" + zv::BlankDocumentTail();
    chatPath = folder + "MsgBox/10001-20002.chat.zv!";
    pugiPath = folder + "MsgBox/pugixml.chat.xml";
  }
  ~Fixture() {
    // Stores go before the documents they were made with: the chat store before the host
    // documents, the box before its tree is cleared. The chunks are freed last, once nothing uses
    // them.
    IChatHistory_Free();
    box.reset();
    tv.Clear();
    zv::FreeHostDocuments(&VekorSetShareChunk);
    VekorFreeAllShareChunk();
    std::system(("rm -rf '" + base + "'").c_str());
  }
  // Members are built in this order and destroyed in reverse. records takes base in its
  // constructor, and box holds the address of boxDoc, so both must be declared earlier.
  std::string base;
  zvtest::ScopedCoreRecords records;
  plat::XmlDocument boxDoc;
  plat::TreeView tv;
  std::unique_ptr<IZvMsgBox> box;
  std::string chatBytes, chatPath, pugiPath;
};

TZvChatMsgChunk ChatRow() {
  TZvChatMsgChunk row{};
  row.ui64ZVID = 10001;
  // 1341131400 is 2012-07-01 08:30:00 UTC, the date written in kRow.
  row.tmSend = 1341131400;
  std::strcpy(row.szSenderName, "小明");
  std::strcpy(row.szText, "你好");
  return row;
}

Fixture& Shared() {
  // Built when a benchmark first asks for it and then shared, so the setup is done once. Each
  // caller asks before its timing loop, which keeps that cost out of the results.
  static Fixture f;
  return f;
}

void BM_LoadMsgFileItem(benchmark::State& state) {
  Fixture& f = Shared();
  const size_t n = static_cast<size_t>(state.range(0));
  // The buffer is allocated once outside the loop, so only the load is timed.
  std::string out(n, '\0'), id = "f" + std::to_string(n);
  for (auto _ : state) benchmark::DoNotOptimize(IMsgBox_LoadMsgFileItem(f.box.get(), id.c_str(), out.data(), n));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_LoadMsgFileItem)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);

void BM_PreadFragment(benchmark::State& state) {
  Fixture& f = Shared();
  const size_t n = static_cast<size_t>(state.range(0));
  const std::string& file = n <= kSmall ? f.box->m_strPrvFile : f.box->m_strPrv2File;
  std::string out(n, '\0');
  for (auto _ : state) {
    int fd = ::open(file.c_str(), O_RDONLY);
    benchmark::DoNotOptimize(::pread(fd, out.data(), n, 0));
    ::close(fd);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_PreadFragment)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);

void BM_ChatAddMsgRow2DiskCache(benchmark::State& state) {
  Fixture& f = Shared();
  // The file is written afresh before the store opens it, so a repeated run also starts from 1000
  // rows rather than from what the last one left.
  plat::WriteFile(f.chatPath, f.chatBytes);
  IChatHistory_New("20002");
  IChatHistory_Initial();
  IChatHistory_LoadFile();
  const TZvChatMsgChunk row = ChatRow();
  for (auto _ : state) benchmark::DoNotOptimize(IChatHistory_AddMsgRow2DiskCache(&row));
  // Shown beside the time as a check: 1000 rows and 1000 appends should give 2000, and a lower
  // count means that some appends were not kept.
  state.counters["rows"] = IChatHistory_GetRowCount();
  IChatHistory_Free();
}
BENCHMARK(BM_ChatAddMsgRow2DiskCache)->Iterations(1000)->Unit(benchmark::kMicrosecond);

// The store's own append and save, without the family around it.
void BM_StoreAddMsgRow2DiskCache(benchmark::State& state) {
  Fixture& f = Shared();
  // Each append benchmark has its own contact number, 20002 to 20004, so none of them opens a file
  // that another has let grow.
  const std::string path = f.base + "Act/MsgBox/10001-20003.chat.zv!";
  plat::WriteFile(path, f.chatBytes);
  // The document is declared before the store that uses it, so it is destroyed after it.
  plat::XmlDocument doc;
  IZvChatHistory store(path, &doc);
  store.Initial();
  store.LoadFile();
  for (auto _ : state) benchmark::DoNotOptimize(store.AddMsgRow2DiskCache(ChatRow()));
}
BENCHMARK(BM_StoreAddMsgRow2DiskCache)->Iterations(1000)->Unit(benchmark::kMicrosecond);

// What the thread that keeps a row pays: the append, the saves running on
// the keeper's thread.
void BM_ChatKeepRow(benchmark::State& state) {
  Fixture& f = Shared();
  const std::string path = f.base + "Act/MsgBox/10001-20004.chat.zv!";
  plat::WriteFile(path, f.chatBytes);
  const TZvChatMsgChunk row = ChatRow();
  for (auto _ : state) benchmark::DoNotOptimize(IChatHistory_KeepRow("20004", &row));
  // Closing lies outside the timed loop, so the wait for the saves is not counted. A failed save
  // turns the run into an error, as the time of rows that never reached the disk would mean
  // nothing.
  if (!IChatHistory_CloseKept(nullptr)) state.SkipWithError("not saved");
}
BENCHMARK(BM_ChatKeepRow)->Iterations(1000)->Unit(benchmark::kMicrosecond);

void BM_PugixmlAppendAndSave(benchmark::State& state) {
  Fixture& f = Shared();
  pugi::xml_document doc;
  // Parsed once before the loop; the passes time the append and the save, not the reading.
  doc.load_buffer(f.chatBytes.data(), f.chatBytes.size());
  pugi::xml_node chat = doc.find_node([](pugi::xml_node n) { return std::strcmp(n.name(), "qelo:chat") == 0; });
  for (auto _ : state) {
    pugi::xml_node r = chat.append_child("qelo:msgrow");
    r.append_attribute("sender") = "10001";
    r.append_attribute("name") = "0KHD9w==";
    r.append_attribute("date") = "2012/07/01 08:30:00";
    r.text() = "xOO6ww==";
    // Writes the whole document on every pass, so the cost climbs with the row count, from 1001
    // rows at the first save to 2000 at the last.
    benchmark::DoNotOptimize(doc.save_file(f.pugiPath.c_str(), "", pugi::format_raw));
  }
}
BENCHMARK(BM_PugixmlAppendAndSave)->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Each pair sets a benchmark against its yardstick by its registered name, so the argument or
  // the iterations suffix must match exactly. The family's append appears twice: against pugixml
  // for the whole cost, and against the bare store for what the family adds.
  return zvbench::RunWithRatios(argc, argv,
                                {{"BM_LoadMsgFileItem/786432", "BM_PreadFragment/786432"},
                                 {"BM_LoadMsgFileItem/2097152", "BM_PreadFragment/2097152"},
                                 {"BM_ChatAddMsgRow2DiskCache/iterations:1000", "BM_PugixmlAppendAndSave/iterations:1000"},
                                 {"BM_ChatAddMsgRow2DiskCache/iterations:1000", "BM_StoreAddMsgRow2DiskCache/iterations:1000"},
                                 {"BM_ChatKeepRow/iterations:1000", "BM_PugixmlAppendAndSave/iterations:1000"}});
}
