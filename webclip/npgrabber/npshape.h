// The Netscape plug-in interface as far as npgrabber and the browser that
// loads it use it: instances, variants, scriptable objects and the two
// function tables. Written for this library, in the published layouts; the
// browser table ends at the last entry the plug-in calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/export.h"

extern "C" {

typedef int16_t NPError;
typedef uint8_t NPBool;
typedef int16_t NPReason;
typedef char* NPMIMEType;
typedef void* NPIdentifier;
typedef char NPUTF8;

constexpr NPError NPERR_NO_ERROR = 0;
constexpr NPError NPERR_GENERIC_ERROR = 1;
constexpr NPError NPERR_INVALID_FUNCTABLE_ERROR = 3;
constexpr NPError NPERR_OUT_OF_MEMORY_ERROR = 5;
constexpr NPError NPERR_INCOMPATIBLE_VERSION_ERROR = 8;

// The plug-in variable that asks for the scriptable object.
constexpr int NPPVpluginScriptableNPObject = 15;
typedef int NPPVariable;
typedef int NPNVariable;

constexpr uint16_t NP_PLUGIN_TABLE_VERSION = 22;

// One embedded element: pdata is the plug-in's, ndata the browser's.
struct NPP_t {
  void* pdata;
  void* ndata;
};
typedef NPP_t* NPP;

struct NPSavedData {
  int32_t len;
  void* buf;
};

// Where the element is shown; window is the native handle.
struct NPWindow {
  void* window;
  int32_t x;
  int32_t y;
  uint32_t width;
  uint32_t height;
};
struct NPStream;
struct NPPrint;

enum NPVariantType : int32_t {
  NPVariantType_Void = 0,
  NPVariantType_Null = 1,
  NPVariantType_Bool = 2,
  NPVariantType_Int32 = 3,
  NPVariantType_Double = 4,
  NPVariantType_String = 5,
  NPVariantType_Object = 6,
};

// UTF-8 bytes with their length, not terminated.
struct NPString {
  const char* UTF8Characters;
  uint32_t UTF8Length;
};

struct NPObject;

struct NPVariant {
  NPVariantType type;
  union {
    bool boolValue;
    int32_t intValue;
    double doubleValue;
    NPString stringValue;
    NPObject* objectValue;
  } value;
};

struct NPClass;

// The header of every scriptable object; the browser keeps the count.
struct NPObject {
  NPClass* _class;
  uint32_t referenceCount;
};

typedef NPObject* (*NPAllocateFunctionPtr)(NPP npp, NPClass* aClass);
typedef void (*NPDeallocateFunctionPtr)(NPObject* npobj);
typedef void (*NPInvalidateFunctionPtr)(NPObject* npobj);
typedef bool (*NPHasMethodFunctionPtr)(NPObject* npobj, NPIdentifier name);
typedef bool (*NPInvokeFunctionPtr)(NPObject* npobj, NPIdentifier name, const NPVariant* args, uint32_t argCount,
                                    NPVariant* result);
typedef bool (*NPInvokeDefaultFunctionPtr)(NPObject* npobj, const NPVariant* args, uint32_t argCount,
                                           NPVariant* result);
typedef bool (*NPHasPropertyFunctionPtr)(NPObject* npobj, NPIdentifier name);
typedef bool (*NPGetPropertyFunctionPtr)(NPObject* npobj, NPIdentifier name, NPVariant* result);
typedef bool (*NPSetPropertyFunctionPtr)(NPObject* npobj, NPIdentifier name, const NPVariant* value);
typedef bool (*NPRemovePropertyFunctionPtr)(NPObject* npobj, NPIdentifier name);
typedef bool (*NPEnumerationFunctionPtr)(NPObject* npobj, NPIdentifier** value, uint32_t* count);
typedef bool (*NPConstructFunctionPtr)(NPObject* npobj, const NPVariant* args, uint32_t argCount, NPVariant* result);

constexpr uint32_t NP_CLASS_STRUCT_VERSION = 3;

struct NPClass {
  uint32_t structVersion;
  NPAllocateFunctionPtr allocate;
  NPDeallocateFunctionPtr deallocate;
  NPInvalidateFunctionPtr invalidate;
  NPHasMethodFunctionPtr hasMethod;
  NPInvokeFunctionPtr invoke;
  NPInvokeDefaultFunctionPtr invokeDefault;
  NPHasPropertyFunctionPtr hasProperty;
  NPGetPropertyFunctionPtr getProperty;
  NPSetPropertyFunctionPtr setProperty;
  NPRemovePropertyFunctionPtr removeProperty;
  NPEnumerationFunctionPtr enumerate;
  NPConstructFunctionPtr construct;
};

// The plug-in's entry points, filled by NP_GetEntryPoints.
typedef NPError (*NPP_NewProcPtr)(NPMIMEType pluginType, NPP instance, uint16_t mode, int16_t argc, char* argn[],
                                  char* argv[], NPSavedData* saved);
typedef NPError (*NPP_DestroyProcPtr)(NPP instance, NPSavedData** save);
typedef NPError (*NPP_SetWindowProcPtr)(NPP instance, NPWindow* window);
typedef NPError (*NPP_NewStreamProcPtr)(NPP instance, NPMIMEType type, NPStream* stream, NPBool seekable,
                                        uint16_t* stype);
typedef NPError (*NPP_DestroyStreamProcPtr)(NPP instance, NPStream* stream, NPReason reason);
typedef void (*NPP_StreamAsFileProcPtr)(NPP instance, NPStream* stream, const char* fname);
typedef int32_t (*NPP_WriteReadyProcPtr)(NPP instance, NPStream* stream);
typedef int32_t (*NPP_WriteProcPtr)(NPP instance, NPStream* stream, int32_t offset, int32_t len, void* buffer);
typedef void (*NPP_PrintProcPtr)(NPP instance, NPPrint* platformPrint);
typedef int16_t (*NPP_HandleEventProcPtr)(NPP instance, void* event);
typedef void (*NPP_URLNotifyProcPtr)(NPP instance, const char* url, NPReason reason, void* notifyData);
typedef NPError (*NPP_GetValueProcPtr)(NPP instance, NPPVariable variable, void* value);
typedef NPError (*NPP_SetValueProcPtr)(NPP instance, NPNVariable variable, void* value);

struct NPPluginFuncs {
  uint16_t size;
  uint16_t version;
  NPP_NewProcPtr newp;
  NPP_DestroyProcPtr destroy;
  NPP_SetWindowProcPtr setwindow;
  NPP_NewStreamProcPtr newstream;
  NPP_DestroyStreamProcPtr destroystream;
  NPP_StreamAsFileProcPtr asfile;
  NPP_WriteReadyProcPtr writeready;
  NPP_WriteProcPtr write;
  NPP_PrintProcPtr print;
  NPP_HandleEventProcPtr event;
  NPP_URLNotifyProcPtr urlnotify;
  void* javaClass;  // not filled
  NPP_GetValueProcPtr getvalue;
  NPP_SetValueProcPtr setvalue;
};

// The browser's function table in its published order; the plug-in calls
// only memfree, utf8fromidentifier and the three object functions, and the
// others are typed no further. The high byte of version is the major
// version, which must be 0.
typedef void (*NPN_AnyProcPtr)();
struct NPNetscapeFuncs {
  uint16_t size;
  uint16_t version;
  NPN_AnyProcPtr geturl;
  NPN_AnyProcPtr posturl;
  NPN_AnyProcPtr requestread;
  NPN_AnyProcPtr newstream;
  NPN_AnyProcPtr write;
  NPN_AnyProcPtr destroystream;
  NPN_AnyProcPtr status;
  NPN_AnyProcPtr uagent;
  NPN_AnyProcPtr memalloc;
  void (*memfree)(void* ptr);
  NPN_AnyProcPtr memflush;
  NPN_AnyProcPtr reloadplugins;
  NPN_AnyProcPtr getJavaEnv;
  NPN_AnyProcPtr getJavaPeer;
  NPN_AnyProcPtr geturlnotify;
  NPN_AnyProcPtr posturlnotify;
  NPN_AnyProcPtr getvalue;
  NPN_AnyProcPtr setvalue;
  NPN_AnyProcPtr invalidaterect;
  NPN_AnyProcPtr invalidateregion;
  NPN_AnyProcPtr forceredraw;
  NPN_AnyProcPtr getstringidentifier;
  NPN_AnyProcPtr getstringidentifiers;
  NPN_AnyProcPtr getintidentifier;
  NPN_AnyProcPtr identifierisstring;
  NPUTF8* (*utf8fromidentifier)(NPIdentifier identifier);
  NPN_AnyProcPtr intfromidentifier;
  NPObject* (*createobject)(NPP npp, NPClass* aClass);
  NPObject* (*retainobject)(NPObject* npobj);
  void (*releaseobject)(NPObject* npobj);
};
// A browser table must reach the last entry the plug-in calls.
constexpr size_t kNPNetscapeFuncsNeeded = offsetof(NPNetscapeFuncs, releaseobject) + sizeof(void*);

// Exports, in the Windows form: the two tables are handed over apart.
ZV_EXPORT NPError ZV_STDCALL NP_GetEntryPoints(NPPluginFuncs* pluginFuncs);
ZV_EXPORT NPError ZV_STDCALL NP_Initialize(NPNetscapeFuncs* browserFuncs);
ZV_EXPORT NPError ZV_STDCALL NP_Shutdown();
ZV_EXPORT const char* ZV_STDCALL NP_GetMIMEDescription();
}
