// The HTTP agent's entry points as the HTTP task program binds them by name
// from "httpagent" in its program folder, with the two callbacks and the
// result codes a finished download carries.
//
// "InitHttpDownLoad"(tries, seconds, logPath): once at start; tries per
//   download (1..10, else 3) and seconds a try may take (1..3600, else 30);
//   logPath gets one line per download: key, result, status, bytes (never
//   the address). Reads the settings http_download_max_bytes,
//   http_stall_seconds and http_answer_max_bytes.
// "InitUrl"(base): the http or https address AddRequest posts to.
// "AddHttpDownload"(task, callback): synchronous, on the caller's thread.
//   Fills the task's i32Result, i32HttpStatus, ui64Bytes and ui64Total,
//   calls callback(task) once, returns 1 after a transfer was tried and 0
//   when the task was refused before any (bad layout, unterminated text,
//   scheme, destination). Not initialised, stopped or a null task: 0 and no
//   callback.
// "AddRequest"(head, text, callback): posts the 96-byte head followed by
//   text without its zero (the head alone when text is null) to the base
//   address, one try. The answer is framed as a TMorvexAnswerHead (24 bytes)
//   followed by the body: a 200 answer of at least 24 bytes calls back with
//   that head and the rest; any failure calls back once with a head that
//   repeats the request's number, ref, class and ZVID, status -1, no body.
//   Returns 1 whenever it called back, 0 (no callback) when it refused the
//   request before any transfer: not initialised, no base, null head.
// "UnInitHttpDownLoad"(): ends transfers under way within a second, waits
//   for the calls in progress to return, refuses later calls.
//
// A download: only http and https, also on redirects (at most 5). The
// destination is a system path relative to the install folder inside an
// account folder (its first part 1-20 digits); no "..", no absolute path,
// every folder on the way must exist and none may be a link. Bytes go to
// "<dest>.part", reach the disk, then replace the destination by rename.
// A try that brings no new byte for http_stall_seconds ends; the next try
// asks for the rest with Range and If-Range (the ETag kept beside the part
// in "<dest>.part.etag"): 206 appends, 200 starts over, anything else fails.
// No try follows a 4xx answer. A part and its ETag stay after a failed
// transfer with bytes, so a later call resumes; an empty part is removed.
#pragma once

#include <stdint.h>

#include "common/httprecords.h"

extern "C" {

// Results in TZvDownloadTask::i32Result.
#define ZV_HTTP_OK 0
#define ZV_HTTP_ERR_TASK (-1)       // bad layout or an unterminated text
#define ZV_HTTP_ERR_SCHEME (-2)     // not http or https, also after a redirect
#define ZV_HTTP_ERR_DEST (-3)       // destination outside an account folder
#define ZV_HTTP_ERR_STATUS (-4)     // an answer other than 200 or a fitting 206
#define ZV_HTTP_ERR_TOO_BIG (-5)    // above http_download_max_bytes
#define ZV_HTTP_ERR_STALLED (-6)    // no byte for http_stall_seconds
#define ZV_HTTP_ERR_TIMEOUT (-7)    // the try took longer than its seconds
#define ZV_HTTP_ERR_TRANSFER (-8)   // connection or protocol failure
#define ZV_HTTP_ERR_FILE (-9)       // the part could not be written or renamed
#define ZV_HTTP_ERR_ABORTED (-10)   // UnInitHttpDownLoad ended it
#define ZV_HTTP_ERR_REDIRECTS (-11) // more than 5 redirects

// lpParam is the finished task; 1 when passed on, 0 when given up.
typedef int (*PFCALLBACK)(void* lpParam);
// One call per finished request; body is the answer after its head.
typedef int (*PFREQUESTCALLBACK)(void* first, TMorvexAnswerHead* head, const void* body, int bodyLength);

typedef int (*ZvPfInitHttpDownLoad)(int tries, int seconds, const char* logPath);
typedef int (*ZvPfInitUrl)(const char* base);
typedef int (*ZvPfAddHttpDownload)(TZvDownloadTask* task, PFCALLBACK callback);
typedef int (*ZvPfAddRequest)(TMorvexRequest* head, const char* text, PFREQUESTCALLBACK callback);
typedef int (*ZvPfUnInitHttpDownLoad)(void);
}
