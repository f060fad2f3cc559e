// What the account and IM server families share: requests to the hello
// server packed from a row (head, sub-header and body copied from the
// request's data), and received server packages opened, matched with the
// request they answer and turned into one internal message from a row.
//
// Offsets are plain-package offsets: head 0-87, sub-header 88-211, body
// from 212. A received package is opened into the same layout whatever its
// 60-byte head puts on the wire: the decrypted sub-header byte s at 88 + s,
// the body byte b at 212 + b.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "corehub/protocol/codetables.h"
#include "corehub/protocol/helentries.h"

class CVcoHello;
struct TZvDevice;

namespace zv {

// One field copied between a message's data and a package: from, to,
// width in bytes.
struct TZvCopy {
  uint16_t ui16From;
  uint16_t ui16To;
  uint16_t ui16Width;
};

// --- Requests ---------------------------------------------------------

enum class EZvHeadSession : uint8_t { Session, Fresh, Zero };
enum class EZvHeadAccount : uint8_t { None, Data, SignedIn };

struct TZvRequestRow {
  uint32_t ui32WireCode;
  EZvHeadSession session;     // head 36
  bool bDeviceWords;          // head 60/64: the device words, else 0
  EZvHeadAccount account;     // head 68/72: data 0/8, the signed-in account or 0
  uint16_t ui16SubHeader;     // 36 or 44
  bool bSubWordsZero;         // 36-kind: 116/120 stay 0 whatever head 60/64 hold
  uint16_t ui16Body;          // plain body length
  bool bNeedsData;            // the request has a data record
  const TZvCopy* pBody;       // data offset -> plain offset
  size_t nBody;
  // Anything a row adds beyond the copies (data may be null without data).
  void (*pfFinish)(uint8_t* plain, const uint8_t* data);
};

// Packs the row's request into a plain block of the entry's size class:
// sets the entry's plain block, body length and destination (the hello
// server), the two ids, the head, the sub-header and the body. A fresh
// session number becomes the device record's after filling. 0 when no
// plain block is free (or a row that needs data has none).
int32_t PackServerRequest(const TZvRequestRow& row, const uint8_t* pData, THelSendEntry& entry);
// A fresh temporary session number, -100000..-90002.
int32_t FreshSessionNo();
// The row of a wire code in a table, or null.
const TZvRequestRow* FindRequestRow(const TZvRequestRow* rows, size_t count, uint32_t code);

// --- Received packages ------------------------------------------------

// S36 and S24: an encrypted sub-header of 36 or 24 bytes at 60; plain: no
// sub-header, the body at 212 on the wire too.
enum class EZvServerKind : uint8_t { S36, S24, Plain };

struct TZvServerForm {
  EZvServerKind kind;
  bool bBodyEncrypted;
  // Encrypted: the exact plain length. Plain: the bytes read from plain 212
  // (the datagram must hold them).
  uint16_t ui16Body;
};

// The largest plain package: what an opened package needs.
constexpr size_t c_nOpenedSize = 1644;

// Opens a received server package into plain (c_nOpenedSize bytes, zeroed
// here). False, with nothing to act on, when a length is over its bound, a
// decryption fails or gives another length than the kind's, or a read would
// pass the datagram.
bool OpenServerPackage(const THelRecvEntry& entry, uint32_t ui32Passphrase, const TZvServerForm& form,
                       uint8_t* plain);

// The session number under which the answered request waits: head 36, or
// with the head-52 rule head 52 when it holds a temporary number.
uint32_t ReplySessionNo(const uint8_t* plain, bool bHead52Rule);
// Removes (and frees) the resend entry of the answered request: sender's
// address, session number, its sequence number, 0.
void RemoveAnsweredRequest(const THelRecvEntry& entry, uint32_t ui32SessionNo, uint32_t ui32SeqNo);

// The device record, or null.
TZvDevice* Device();
// A package for the hello server made on an earlier live session of the
// signed-in account (NoteLiveSession) is moved, before it is sealed, onto
// the session held now: its number and device words. A sign-out stays on
// its own session.
void MoveToLiveSession(THelSendEntry& entry);
// Stores the session words and the session value derived from them.
void SetSessionWords(TZvDevice& device, uint32_t ui32Word1, uint32_t ui32Word2);
// Queues the explicit acknowledgement 630403 of a received sign-in reply
// for its sender; nothing when a block is missing.
void QueueExplicitAck(CVcoHello& hello, const THelRecvEntry& entry);

// Where a reply's message goes.
enum class EZvTarget : uint8_t {
  None,
  LocalLinker,   // Environment service, class 2, account 0
  MessageBox,    // Environment service, class 3, account 0
  MainWidget,    // Widget service, class 4, account 0
  SignUpDialog,  // Widget service, class 9, account 0
  PropertyDialog,      // Widget service, class 10 of the signed-in account
  PasswordDialog,      // class 11
  LostPasswordDialog,  // class 12
  ContactTree,           // class 7
  CreateRelationDialog,  // class 13
  UpdateRelationDialog,  // class 14
  DeleteRelationDialog,  // class 15
  AccountDocDialog,      // class 16
  AccountSearchDialog,   // class 19
};
void PostToTarget(EZvTarget target, uint32_t ui32ServiceNo, uint8_t* pPayload, uint32_t ui32DataLen,
                  uint16_t ui16PackageType);

// OwnSeq: head 36 with the package's own sequence number (head 48) in
// place of the answered one.
enum class EZvReplyKey : uint8_t { None, Head36, Head52Rule, OwnSeq };

struct TZvReplyRow {
  uint32_t ui32WireCode;
  TZvServerForm form;
  EZvReplyKey reply;
  uint32_t ui32ServiceNo;
  EZvTarget target;
  uint16_t ui16PackageType;
  uint16_t ui16DataLen;
  const TZvCopy* pCopies;  // plain offset -> data offset
  size_t nCopies;
  // Runs before anything is taken; false drops the package.
  bool (*pfBefore)(const uint8_t* plain);
  // Fills what the copies do not (sender's address, derived fields).
  void (*pfFill)(const uint8_t* plain, const THelRecvEntry& entry, uint8_t* data);
  // Runs after the data is filled and before the post (device record).
  void (*pfStore)(const uint8_t* plain);
  bool bExplicitAck;
};

// Opens the package by the row, takes its payload block, removes the
// answered request's resend entry, fills and posts the message. Without a
// payload block nothing changes: the request keeps its resend entry, so
// the reply is asked for again rather than lost.
void UnpackServerReply(const TZvReplyRow& row, CVcoHello& hello, uint32_t ui32Passphrase,
                       const THelRecvEntry& entry);
// The same, with the target chosen from the opened package in place of the
// row's (a null chooser keeps the row's).
void UnpackServerReply(const TZvReplyRow& row, EZvTarget (*pfTarget)(const uint8_t* plain), CVcoHello& hello,
                       uint32_t ui32Passphrase, const THelRecvEntry& entry);
const TZvReplyRow* FindReplyRow(const TZvReplyRow* rows, size_t count, uint32_t code);
// A family's reply table and its one unpacker; installing it puts the
// unpacker in the decoder row of every reply of the table, so the table
// alone says which replies the family takes.
struct TZvReplyFamily {
  std::span<const TZvReplyRow> rows;
  TZvUnpackFn fn;
};
bool ZvInstallReplies(const TZvReplyFamily& family);

// The 40-byte plain text of a message as the message box's record form:
// 0x20, 40 as a big-endian u16, two zero bytes, the 40 bytes.
void PutPlainTextRecord40(const uint8_t* text40, uint8_t* out45);

}  // namespace zv
