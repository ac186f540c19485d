// A VISA library installed on the system, loaded on first use. When one is
// found every VISA operation is forwarded to it, so GPIB, VKIB and other
// vendor resources work; otherwise our built-in LAN implementation serves.
#pragma once

#include "visa.h"

namespace tivarel::visa {

struct SystemVisa {
    ViStatus (*openDefaultRM)(ViPSession);
    ViStatus (*open)(ViSession, ViConstRsrc, ViAccessMode, ViUInt32, ViPSession);
    ViStatus (*close)(ViObject);
    ViStatus (*setAttribute)(ViObject, ViAttr, ViAttrState);
    ViStatus (*getAttribute)(ViObject, ViAttr, void*);
    ViStatus (*statusDesc)(ViObject, ViStatus, ViChar*);
    ViStatus (*setBuf)(ViSession, ViUInt16, ViUInt32);
    ViStatus (*flush)(ViSession, ViUInt16);
    ViStatus (*write)(ViSession, ViConstBuf, ViUInt32, ViPUInt32);
    ViStatus (*read)(ViSession, ViPBuf, ViUInt32, ViPUInt32);
    ViStatus (*readSTB)(ViSession, ViPUInt16);
    ViStatus (*clear)(ViSession);
    ViStatus (*vPrintf)(ViSession, ViConstString, va_list);
    ViStatus (*vScanf)(ViSession, ViConstString, va_list);
    ViStatus (*vQueryf)(ViSession, ViConstString, ViConstString, va_list);
    // Optional: null when the library lacks them.
    ViStatus (*enableEvent)(ViSession, ViEventType, ViUInt16, ViEventFilter);
    ViStatus (*disableEvent)(ViSession, ViEventType, ViUInt16);
    ViStatus (*discardEvents)(ViSession, ViEventType, ViUInt16);
    ViStatus (*waitOnEvent)(ViSession, ViEventType, ViUInt32, ViPEventType, ViPEvent);
};

// The loaded library, or nullptr when the built-in implementation serves.
// The library is looked for once: the name in TIVAREL_VISA_LIBRARY
// ("builtin" forces the built-in implementation), else the usual Linux
// names of the VISA vendors. A library that lacks one of the operations
// above (other than the optional ones) is not used.
const SystemVisa* systemVisa();

}  // namespace tivarel::visa
