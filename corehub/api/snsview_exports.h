// The IActISnsView_ exports: the rows that arrive for a request of the
// collections database (serial results) and those still missing (serial
// failures), each request's vessel keyed by its id as unsigned decimal, and
// the request being loaded.
#pragma once

#include <cstdint>

#include "common/export.h"

// Serial results.
ZV_EXPORT bool ZV_STDCALL IActISnsView_CreateSerialResult(int32_t frameId, int32_t requestId);
ZV_EXPORT bool ZV_STDCALL IActISnsView_AddSerialResultNode(int32_t requestId, int32_t kind, const void* payload);
ZV_EXPORT int32_t ZV_STDCALL IActISnsView_GetSerialResultNodeCount(int32_t requestId);
ZV_EXPORT bool ZV_STDCALL IActISnsView_GetSerialResultNode(int32_t requestId, int32_t index, int32_t kind, void* out);
ZV_EXPORT void ZV_STDCALL IActISnsView_DestroySerialResult(int32_t requestId);
ZV_EXPORT void ZV_STDCALL IActISnsView_ClearSerialResult(int32_t frameId);
ZV_EXPORT void ZV_STDCALL IActISnsView_ClearAllSerialResult();

// Serial failures.
ZV_EXPORT bool ZV_STDCALL IActISnsView_CreateSerialFailure(int32_t frameId, int32_t requestId);
ZV_EXPORT bool ZV_STDCALL IActISnsView_AddSerialFailureNode(int32_t requestId, int32_t kind, const void* payload);
ZV_EXPORT int32_t ZV_STDCALL IActISnsView_GetSerialFailureNodeCount(int32_t requestId);
ZV_EXPORT bool ZV_STDCALL IActISnsView_GetSerialFailureNode(int32_t requestId, int32_t index, int32_t kind, void* out);
ZV_EXPORT void ZV_STDCALL IActISnsView_DestroySerialFailure(int32_t requestId);
ZV_EXPORT void ZV_STDCALL IActISnsView_ClearSerialFailure(int32_t frameId);
ZV_EXPORT void ZV_STDCALL IActISnsView_ClearAllSerialFailure();
// Removes the first collection or family node (kinds 2 to 4) whose
// collection id is the 32 hexadecimal digits given.
ZV_EXPORT void ZV_STDCALL IActISnsView_DeleteSerialFailureNode_Collection(int32_t requestId, const char* collectionId);
// Removes the first album node (kind 1) of that service class, account
// number and album number.
ZV_EXPORT void ZV_STDCALL IActISnsView_DeleteSerialFailureNode_Album(int32_t requestId, uint16_t serviceClass,
                                                                     uint32_t zvidLow, uint32_t zvidHigh,
                                                                     uint16_t albumId);

// The request whose rows are being loaded.
ZV_EXPORT void ZV_STDCALL IActISnsView_SetSerialNodeRequestID(int32_t frameId, int32_t requestId);
ZV_EXPORT int32_t ZV_STDCALL IActISnsView_GetSerialNodeBaseOnFrameID();
ZV_EXPORT int32_t ZV_STDCALL IActISnsView_GetSerialNodeRequestID();
