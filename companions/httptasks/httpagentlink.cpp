/*
 * Connects the program to httpagent.dll and takes it down again. LoadHttpAgent looks up the five
 * entries into local variables, starts the agent, and only then fills g_agent, through which the
 * mission workers call it. ShutDownMissions runs the other way: workers are asked to end, the
 * agent is stopped, the workers are waited for and freed, and the module is unloaded last.
 */
#include "companions/httptasks/httpagentlink.h"

#include <string>

#include "common/log.h"
#include "common/settings.h"
#include "companions/httptasks/missions.h"
#include "platform/files.h"
#include "platform/module.h"
#include "platform/msgbox.h"

namespace httptasks {

namespace {

plat::ModuleHandle g_module = nullptr;

template <class T>
T Entry(const char* name) {
  return reinterpret_cast<T>(plat::FindEntry(g_module, name));
}

void Forget() {
  g_agent.InitHttpDownLoad = nullptr;
  g_agent.InitUrl = nullptr;
  g_agent.AddHttpDownload = nullptr;
  g_agent.AddRequest = nullptr;
  g_agent.UnInitHttpDownLoad = nullptr;
}

}  // namespace

bool LoadHttpAgent() {
  const std::string folder = plat::ProgramFolder();
  g_module = plat::LoadModule(folder + plat::ModuleFileName("httpagent.dll"));
  if (!g_module) {
    plat::MessageBox("没有找到 httpagent.dll ...   ", "重要提示", plat::kMbIconExclamation);
    return false;
  }
  auto init = Entry<ZvPfInitHttpDownLoad>("InitHttpDownLoad");
  auto add = Entry<ZvPfAddHttpDownload>("AddHttpDownload");
  auto uninit = Entry<ZvPfUnInitHttpDownLoad>("UnInitHttpDownLoad");
  auto request = Entry<ZvPfAddRequest>("AddRequest");
  auto initUrl = Entry<ZvPfInitUrl>("InitUrl");
  // One missing entry is enough to refuse the module; g_agent is still untouched then, so just the
  // module has to be given back.
  if (!init || !add || !uninit || !request || !initUrl) {
    plat::MessageBox("装载httpagent.dll失败", "重要提示", plat::kMbIconExclamation);
    zv::LogAppend("TFormDoruVezorozPanel::FormCreate() httpagent.dll failure.");
    plat::FreeModule(g_module);
    g_module = nullptr;
    return false;
  }
  init(3, 30, (folder + "doruvezoroz.log").c_str());
  initUrl(zv::SettingText("sns_web_base_url", "http://127.0.0.1/compress_sns/", 1000).c_str());
  g_agent.InitHttpDownLoad = init;
  g_agent.InitUrl = initUrl;
  g_agent.UnInitHttpDownLoad = uninit;
  g_agent.AddRequest = request;
  g_agent.AddHttpDownload = add;
  return true;
}

void ShutDownMissions() {
  AskMissionWorkersToEnd();
  if (auto uninit = g_agent.UnInitHttpDownLoad.load()) uninit();
  DestroyMissionWorkers();
  // The pointers lead into the module, so they are cleared before it is freed.
  Forget();
  if (g_module) plat::FreeModule(g_module);
  g_module = nullptr;
}

}  // namespace httptasks
