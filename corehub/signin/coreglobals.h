// The process-wide records and lists of the core: the system and account
// environments, their storage holders, the rich-media cache and the global
// lists. They are made at the core's start, in the order of the helpers
// below, and freed at its end.
#pragma once

#include <string>

#include "platform/stringlist.h"

class TZvSysEnvConfig;
class TZvActEnvConfig;
struct TZvSysStorage;
struct TZvActStorage;
class TZvRichMediaResHash;
class TZvChatMsgNode;
class TZvLinkRes;
class TZvLinkGroup;
class TZvRelay2LinkRes;
class TZvActFace;
class TZvCustomFace;
class TZvTrayEvent;
class TZvwPeerRes;

extern TZvSysEnvConfig* g_pZvSysEnvConfig;
extern TZvActEnvConfig* g_pZvActEnvConfig;
extern TZvSysStorage* g_pZvSysStorage;
extern TZvActStorage* g_pZvActStorage;
extern TZvRichMediaResHash* g_pRichMediaResHash;

extern plat::StringList<TZvChatMsgNode>* g_pZvChatHistory;  // keyed by the row number
extern plat::StringList<TZvLinkRes>* g_pZvLinkActRes;       // contacts, by account key
extern plat::StringList<TZvLinkGroup>* g_pZvLinkGroups;     // by group number
extern plat::StringList<TZvRelay2LinkRes>* g_pZvRelay2ActRes;  // relay-to entries, by account key
extern plat::StringList<TZvActFace>* g_pZvActFaces;        // by photo number
extern plat::StringList<TZvCustomFace>* g_pZvCustomFaces;  // by picture digest
extern plat::StringList<TZvTrayEvent>* g_pZvTrayEvents;    // by account key
extern plat::StringList<TZvwPeerRes>* g_pZvwPeerRes;       // the local linker's peers

namespace zv {

// Makes the eight global lists in the order chat history, contacts, link
// groups, relay-to entries, account faces, custom faces, tray events,
// peers; false at the first that cannot be made.
bool CreateGlobalLists();
// Frees the account-face, custom-face and tray-event lists with their objects.
void FreeFaceAndTrayLists();
// Frees the peer, chat-history, link-group, contact and relay-to lists with
// their objects.
void FreeLinkLists();

enum class EnvResult {
  Ok,
  SysEnvFailed,      // not made, or not valid
  SysStorageFailed,
  ActEnvNotMade,
  ActEnvInvalid,
  ActStorageFailed,
  CacheFailed,
};
// Makes the system environment (with the install folder), its storage
// holder, the account environment, its storage holder and the rich-media
// cache, in that order; stops at the first failure, keeping what was made.
EnvResult CreateEnvironment(const std::string& installFolder);
// Frees the system storage, the account storage, the system environment,
// the account environment and the cache, each when it exists.
void FreeEnvironment();

// All of the above, for callers that have no life cycle of their own yet.
bool CreateCoreRecords(const std::string& installFolder);
void DestroyCoreRecords();

}  // namespace zv
