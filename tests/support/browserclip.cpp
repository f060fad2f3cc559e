// browserclip: the demo's browser. Headless Chromium with the clip
// extension opens a page served on loopback and clips it, then a selection
// of it, as the two menu entries would.
//   browserclip EXTENSION_FOLDER PROFILE_FOLDER PAGE_FILE
// The profile folder holds the native host's manifest (install-host.sh).
// Says each answer; exit status 0 when both clips were taken, 2 without
// Chromium, 1 otherwise.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/chromium.h"
#include "tests/support/httpserver.h"
#include "webclip/clipbridge/bridge.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: browserclip EXTENSION_FOLDER PROFILE_FOLDER PAGE_FILE\n");
    return 1;
  }
  if (zvtest::Chromium::Program().empty()) {
    std::printf("browserclip: chromium is not installed\n");
    return 2;
  }
  std::ifstream in(argv[3], std::ios::binary);
  zvtest::HttpRoute page;
  page.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  zvtest::HttpServer server;
  server.Route("/page.html", page);
  const std::string profile = argv[2], url = server.Url("/page.html");
  zvtest::Chromium browser;
  if (!browser.Start(profile, argv[1], profile + "/config", profile + "/chromium.log")) {
    std::printf("browserclip: chromium did not start\n");
    return 1;
  }
  const std::string worker = browser.AttachExtensionWorker(clipbridge::kExtensionOrigin);
  if (worker.empty()) {
    std::printf("browserclip: the extension did not start (see %s/chromium.log)\n", profile.c_str());
    return 1;
  }
  const nlohmann::json tab = browser.Evaluate(worker, "chrome.tabs.create({url: " + nlohmann::json(url).dump() +
                                                          "}).then(t => t.id)");
  if (!tab.is_number_integer()) {
    std::printf("browserclip: no tab: %s\n", tab.dump().c_str());
    return 1;
  }
  for (int i = 0; i < 200 && browser.Evaluate(worker, "chrome.tabs.get(" + tab.dump() + ").then(t => t.status)") !=
                                 "complete";
       ++i)
    ::usleep(50000);
  int taken = 0;
  auto clip = [&](int kind, const char* what) {
    const nlohmann::json r = browser.Evaluate(worker, "clip(" + tab.dump() + ", " + std::to_string(kind) + ")", 60000);
    std::printf("browserclip: %s of %s: %s\n", what, url.c_str(), r.dump().c_str());
    taken += r.value("answer", nlohmann::json()) == nlohmann::json({{"ok", true}}) ? 1 : 0;
  };
  clip(1, "page clip");
  const std::string pageTarget = browser.WaitForTarget("page", url);
  const std::string session = pageTarget.empty() ? "" : browser.Attach(pageTarget);
  browser.Evaluate(session, "getSelection().selectAllChildren(document.querySelector('p'))");
  clip(3, "selection clip");
  return taken == 2 ? 0 : 1;
}
