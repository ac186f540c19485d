/*
 * Implements the attribute engine of an instrument driver: a process-wide table maps each
 * ViSession to a Session holding its own copy of the driver's attribute records with cached
 * values, its repeated-capability table and its error account. Vk_SetAttribute and Vk_GetAttribute
 * check access and flags, then either hand the value to a replacement callback or run the model
 * and option check, the range check, the write or read callback (which by default builds command
 * text from the record) and the status check, and only then update the cache. Failures go through
 * Vk_SetErrorInfo, and the recursive session lock lets these functions call one another while it
 * is held.
 */
#include "engine.h"

#include "engine_status.h"
#include "numbers.h"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Range-table loops stop at the entry whose cmdString compares equal to this end marker, so every
// table handed to the engine must end with it.
const char VK_RANGE_TABLE_END_STRING[] = "\x7F<end of range table>";

namespace {

// One attribute of a session: its copied record plus one slot for each value type; reads and
// writes use only the slot that matches record.dataType.
struct Attribute {
    VkAttrProperties record;  // own copy: flags and range table may change per session
    ViInt32 int32 = 0;
    ViReal64 real64 = 0.0;
    ViBoolean boolean = 0;
    ViSession session = 0;
    ViAddr address = nullptr;
    std::string text;
};

// One row of the repeated-capability table: allowedNames and commandValues are comma lists matched
// by position, so the second allowed name sends the second command value.
struct RepCapRow {
    std::string name;
    std::string allowedNames;
    std::string commandValues;
};

struct Session {
    ViSession vi = 0;
    ViBoolean checkOption = 1;
    std::vector<Attribute> attributes;
    std::vector<RepCapRow> repCaps;
    // Set by Vk_BuildRepCapTable; a second build is refused.
    bool repCapsBuilt = false;
    // The error account that Vk_GetErrorInfo reads; Vk_SetErrorInfo mirrors it into the error
    // attributes.
    ViStatus primaryError = 0;
    ViStatus secondaryError = 0;
    std::string elaboration;
    // Recursive because functions that run under the lock, such as the write callback calling
    // Vk_BuildCommandString, lock it again on the same thread.
    std::recursive_mutex lock;
    // Depth of Vk_LockSession: 1 inside a driver operation called by the
    // application. The first failure of each such operation replaces what an
    // earlier operation stored, so the stored account describes the failure
    // the caller just saw. Guarded by lock.
    int lockDepth = 0;
    // Set when the outermost lock is taken; the first negative status recorded afterwards clears
    // it.
    bool freshOperation = false;
};

// Guards only g_sessions; each Session's own lock is taken after this one has been released.
std::mutex g_tableMutex;
// Holding sessions by shared_ptr lets a thread that found one keep it alive after Vk_Dispose has
// erased it from the map.
std::map<ViSession, std::shared_ptr<Session>> g_sessions;

std::shared_ptr<Session> find(ViSession vi)
{
    std::lock_guard lock(g_tableMutex);
    auto it = g_sessions.find(vi);
    return it == g_sessions.end() ? nullptr : it->second;
}

// Searches by id. An attribute flagged VK_VAL_NOT_SUPPORTED is found but reported as not supported
// and returned as null; an unknown id gives VK_ERROR_INVALID_ATTRIBUTE.
Attribute* findAttribute(Session& s, ViAttr id, ViStatus& status)
{
    for (Attribute& a : s.attributes) {
        if (a.record.id == id) {
            status = (a.record.flags & VK_VAL_NOT_SUPPORTED) ? VK_ERROR_ATTRIBUTE_NOT_SUPPORTED : VI_SUCCESS;
            return status == VI_SUCCESS ? &a : nullptr;
        }
    }
    status = VK_ERROR_INVALID_ATTRIBUTE;
    return nullptr;
}

// Reads an engine switch straight from the cache (no I/O, no checks).
ViBoolean engineSwitch(Session& s, ViAttr id, ViBoolean fallback)
{
    for (const Attribute& a : s.attributes)
        if (a.record.id == id)
            return a.record.dataType == VK_VAL_INT32 ? ViBoolean(a.int32 != 0) : ViBoolean(a.boolean != 0);
    return fallback;
}

void copyText(ViChar* out, std::size_t size, const std::string& text)
{
    if (!out || size == 0)
        return;
    // Cuts to size − 1 bytes and always terminates: "ABCDEF" in a buffer of 4 becomes "ABC".
    std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

void storeValue(Attribute& a, const void* value)
{
    switch (a.record.dataType) {
    case VK_VAL_INT32:
        a.int32 = *static_cast<const ViInt32*>(value);
        break;
    case VK_VAL_REAL64:
        a.real64 = *static_cast<const ViReal64*>(value);
        break;
    case VK_VAL_BOOLEAN:
        a.boolean = *static_cast<const ViBoolean*>(value);
        break;
    case VK_VAL_SESSION:
        a.session = *static_cast<const ViSession*>(value);
        break;
    case VK_VAL_ADDR:
        a.address = *static_cast<const ViAddr*>(value);
        break;
    case VK_VAL_STRING: {
        const char* text = *static_cast<const ViConstString*>(value);
        // The copy stops at VK_MAX_STRING_LENGTH − 1 characters, and a null string is stored as
        // empty.
        a.text = text ? std::string(text, strnlen(text, VK_MAX_STRING_LENGTH - 1)) : std::string();
        break;
    }
    // Events and unknown types store nothing.
    default:
        break;
    }
}

// VK_VAL_EVENT counts as known, although no value is stored for it.
bool valueTypeKnown(ViInt32 type)
{
    return type == VK_VAL_INT32 || type == VK_VAL_REAL64 || type == VK_VAL_BOOLEAN || type == VK_VAL_SESSION ||
           type == VK_VAL_ADDR || type == VK_VAL_STRING || type == VK_VAL_EVENT;
}

void applyDefault(Attribute& a)
{
    const VkAttrProperties& r = a.record;
    a.int32 = r.defaultInt32;
    a.real64 = r.defaultReal64;
    a.boolean = r.defaultBoolean;
    a.session = r.defaultSession;
    // An address default is carried in defaultInt32 and widened to a pointer; other types get a
    // null address.
    a.address = r.dataType == VK_VAL_ADDR ? reinterpret_cast<ViAddr>(static_cast<std::intptr_t>(r.defaultInt32)) : nullptr;
    a.text = r.defaultString ? r.defaultString : "";
}

// Records a failure in the session's account without overwriting it, and passes any status through
// unchanged.
ViStatus record(ViSession vi, ViStatus status)
{
    if (status < 0)
        Vk_SetErrorInfo(vi, VI_FALSE, status, 0, nullptr);
    return status;
}

// A discrete entry that matches value, or nullptr.
const VkRangeTableEntry* matchDiscrete(const VkRangeTable& table, ViInt32 type, const void* value,
                                       ViReal64 precision)
{
    ViReal64 v = type == VK_VAL_INT32 ? ViReal64(*static_cast<const ViInt32*>(value)) : *static_cast<const ViReal64*>(value);
    // Integer values must match exactly; real values match within comparePrecision, so 10.0005
    // matches an entry of 10 when the precision is 0.001.
    ViReal64 tolerance = type == VK_VAL_INT32 ? DBL_MIN : std::max(precision, DBL_MIN);
    for (const VkRangeTableEntry* e = table.rangeValues; e && e->cmdString != VK_RANGE_TABLE_END_STRING; ++e)
        if (std::fabs(e->discreteOrMinValue - v) <= tolerance)
            return e;
    return nullptr;
}

// With no callback, the record's table stands. With one, the callback may put in a table for this
// repCap, and that table stays in the attribute's copy until the next call.
ViStatus pickRangeTable(ViSession vi, ViConstString repCap, Attribute& a)
{
    if (!a.record.rangeTableCallback)
        return VI_SUCCESS;
    const VkRangeTable* table = a.record.rangeTable;
    ViStatus st = a.record.rangeTableCallback(vi, repCap, a.record.id, &table);
    if (st >= 0) {
        // The callback may run while the table is locked by our caller: the attribute copy is ours.
        a.record.rangeTable = table;
    }
    return st;
}

// Copies only the value slots: fresh holds the record as it was before the read, and copying that
// back would undo a range table picked during the read.
void takeValue(Attribute& cached, const Attribute& fresh)
{
    cached.int32 = fresh.int32;
    cached.real64 = fresh.real64;
    cached.boolean = fresh.boolean;
    cached.session = fresh.session;
    cached.address = fresh.address;
    cached.text = fresh.text;
}

// The session's OPC wait, when one is installed.
ViStatus waitForOpc(ViSession vi, ViSession io)
{
    ViAddr opc = nullptr;
    // The status of this lookup is ignored; a failed lookup leaves opc null, and then no wait
    // takes place.
    Vk_GetAttribute(vi, "", VK_ATTR_OPC_CALLBACK, 0, 0, &opc);
    return opc ? reinterpret_cast<VkOpcCallback>(opc)(vi, io) : VI_SUCCESS;
}

// The record's status check, else the session's.
ViStatus checkStatus(ViSession vi, ViSession io, const VkAttrProperties& r)
{
    if (r.statusCallback)
        return r.statusCallback(vi, io);
    ViAddr check = nullptr;
    // As with the OPC wait, a failed lookup leaves check null, and then no check is made.
    Vk_GetAttribute(vi, "", VK_ATTR_CHECK_STATUS_CALLBACK, 0, 0, &check);
    return check ? reinterpret_cast<VkCheckStatusCallback>(check)(vi, io) : VI_SUCCESS;
}

// Returns the session through s even when the attribute is missing, so callers can lock it and
// record the failure; without a session, st is VI_ERROR_INV_OBJECT.
Attribute* attributeOf(ViSession vi, ViAttr id, std::shared_ptr<Session>& s, ViStatus& st)
{
    s = find(vi);
    if (!s) {
        st = VI_ERROR_INV_OBJECT;
        return nullptr;
    }
    return findAttribute(*s, id, st);
}

}  // namespace

// ---------------------------------------------------------------- sessions

ViStatus Vk_SpecificDriverNew(ViSession vi, ViConstString prefix, ViConstString optionString,
                              const VkAttrProperties* const attributeList[])
{
    if (!attributeList)
        return VK_ERROR_NULL_POINTER;
    auto s = std::make_shared<Session>();
    s->vi = vi;
    // The list ends with a null pointer. Each record is copied, so changes to its flags or range
    // table stay within this session.
    for (std::size_t i = 0; attributeList[i]; ++i) {
        Attribute a;
        a.record = *attributeList[i];
        s->attributes.push_back(std::move(a));
    }
    {
        std::lock_guard lock(g_tableMutex);
        // A full table and a handle that is already registered are both reported as
        // VK_ERROR_OUT_OF_MEMORY.
        if (g_sessions.size() >= VK_MAX_SESSIONS || g_sessions.count(vi))
            return VK_ERROR_OUT_OF_MEMORY;
        g_sessions[vi] = s;
    }
    viSetAttribute(vi, VI_ATTR_USER_DATA, static_cast<ViAttrState>(vi));

    ViConstString driverPrefix = prefix ? prefix : "";
    // From here on the session is registered, so every failure path disposes of it before
    // returning.
    ViStatus st = Vk_SetAttribute(vi, "", VK_ATTR_SPECIFIC_DRIVER_PREFIX, 0, &driverPrefix);
    if (st < 0) {
        Vk_Dispose(vi);
        return st;
    }

    // Option string: "RangeCheck=1,Simulate=0,..."; unknown entries go to DRIVER_SETUP.
    std::string options = optionString ? optionString : "";
    std::string setup;
    static const struct {
        const char* name;
        ViAttr id;
    } kKnown[] = {
        {"RangeCheck", VK_ATTR_RANGE_CHECK},
        {"QueryInstrStatus", VK_ATTR_QUERY_INSTRUMENT_STATUS},
        {"Cache", VK_ATTR_CACHE},
        {"Simulate", VK_ATTR_SIMULATE},
        {"RecordCoercions", VK_ATTR_RECORD_COERCIONS},
    };
    std::size_t start = 0;
    // Splits at commas; setting start to size + 1 ends the loop after the last entry, and an empty
    // option string parses nothing.
    while (start <= options.size() && !options.empty()) {
        std::size_t comma = options.find(',', start);
        std::string entry = options.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        start = comma == std::string::npos ? options.size() + 1 : comma + 1;
        bool known = false;
        for (const auto& k : kKnown) {
            // Matches by prefix, so "CacheX=1" is taken as Cache, and the first known name that
            // begins the entry wins; an entry without '=' is known but changes nothing.
            if (entry.rfind(k.name, 0) != 0)
                continue;
            known = true;
            std::size_t equals = entry.find('=');
            if (equals == std::string::npos)
                break;
            std::string valueText = entry.substr(equals + 1);
            int value = -1;
            // A '1', "True" or "VI_TRUE" anywhere in the value means on, and is tested before off,
            // so "10" and "False1" both mean on; a value with neither leaves the switch as it was.
            if (valueText.find('1') != std::string::npos || valueText.find("True") != std::string::npos ||
                valueText.find("VI_TRUE") != std::string::npos)
                value = 1;
            else if (valueText.find('0') != std::string::npos || valueText.find("False") != std::string::npos ||
                     valueText.find("VI_FALSE") != std::string::npos)
                value = 0;
            ViStatus lookup = VI_SUCCESS;
            Attribute* a = findAttribute(*s, k.id, lookup);
            // A known option whose attribute the driver lacks, or marks as unsupported, fails the
            // whole creation.
            if (!a) {
                Vk_Dispose(vi);
                return lookup;
            }
            if (value >= 0) {
                if (a->record.dataType == VK_VAL_INT32)
                    a->int32 = value;
                else
                    a->boolean = static_cast<ViBoolean>(value);
            }
            break;
        }
        // Unknown non-empty entries are joined again with commas: "Simulate=1,Model=X,Port=2"
        // leaves "Model=X,Port=2" for DRIVER_SETUP.
        if (!known && !entry.empty())
            setup += (setup.empty() ? "" : ",") + entry;
    }
    if (!setup.empty()) {
        ViConstString text = setup.c_str();
        st = Vk_SetAttribute(vi, "", VK_ATTR_DRIVER_SETUP, 0, &text);
        if (st < 0) {
            Vk_Dispose(vi);
            return st;
        }
    }
    return VI_SUCCESS;
}

ViStatus Vk_Dispose(ViSession vi)
{
    std::shared_ptr<Session> s;
    {
        std::lock_guard lock(g_tableMutex);
        auto it = g_sessions.find(vi);
        if (it == g_sessions.end())
            return VI_ERROR_INV_OBJECT;
        s = it->second;
        // Erased first, so new lookups fail at once, while threads that already hold the Session
        // keep it alive.
        g_sessions.erase(it);
    }
    std::lock_guard lock(s->lock);  // an operation in progress finishes with its own reference
    return VI_SUCCESS;
}

ViStatus Vk_BuildRepCapTable(ViSession vi, const VkRepCapTableRow table[])
{
    auto s = find(vi);
    if (!s)
        return VI_ERROR_INV_OBJECT;
    std::lock_guard lock(s->lock);
    if (s->repCapsBuilt)
        return record(vi, VK_ERROR_REPCAP_TABLE_EXISTS);
    // Rows end at the first row with a null name. A null table adds no rows but still marks the
    // table as built.
    for (std::size_t i = 0; table && table[i].name; ++i)
        s->repCaps.push_back({table[i].name, table[i].allowedNames ? table[i].allowedNames : "",
                              table[i].commandValues ? table[i].commandValues : ""});
    s->repCapsBuilt = true;
    ViInt32 count = static_cast<ViInt32>(s->repCaps.size());
    // The channel count follows the number of rows; the status of this set is not checked.
    Vk_SetAttribute(vi, "", VK_ATTR_CHANNEL_COUNT, 0, &count);
    return VI_SUCCESS;
}

ViSession Vk_IOSession(ViSession vi)
{
    auto s = find(vi);
    if (!s)
        return VI_NULL;
    std::lock_guard lock(s->lock);
    // Reads the cache directly, without access checks, so VI_NULL stands both for a missing
    // session and for a driver without an IO_SESSION attribute.
    for (const Attribute& a : s->attributes)
        if (a.record.id == VK_ATTR_IO_SESSION)
            return a.session;
    return VI_NULL;
}

ViStatus Vk_LockSession(ViSession vi, ViBoolean* callerHasLock)
{
    auto s = find(vi);
    if (!s)
        return VI_ERROR_INV_OBJECT;
    // Stays locked after returning, until Vk_UnlockSession releases it. Only the outermost lock
    // marks a fresh operation, so nested calls share one error account.
    s->lock.lock();
    if (s->lockDepth++ == 0)
        s->freshOperation = true;
    if (callerHasLock)
        *callerHasLock = VI_TRUE;
    return VI_SUCCESS;
}

VkSessionHold::VkSessionHold(ViSession vi)
{
    auto s = find(vi);
    if (!s)
        return;
    s->lock.lock();
    if (s->lockDepth++ == 0)
        s->freshOperation = true;
    // session_ keeps the Session alive even after it has been disposed, so the destructor can
    // always unlock it.
    session_ = s;
    // Disposed while this thread waited: the operation must not run.
    status_ = find(vi) == s ? VI_SUCCESS : VI_ERROR_INV_OBJECT;
}

VkSessionHold::~VkSessionHold()
{
    if (!session_)
        return;
    auto s = std::static_pointer_cast<Session>(session_);
    // The depth guard keeps a count that is already zero from going negative.
    if (s->lockDepth > 0)
        --s->lockDepth;
    s->lock.unlock();
}

ViStatus Vk_UnlockSession(ViSession vi, ViBoolean* callerHasLock)
{
    auto s = find(vi);
    if (!s) {
        // Disposed while locked: the session object is gone with its lock.
        if (callerHasLock)
            *callerHasLock = VI_FALSE;
        return VI_ERROR_INV_OBJECT;
    }
    // A null callerHasLock unlocks unconditionally; a callerHasLock of VI_FALSE means this caller
    // holds nothing, so nothing is released.
    if (!callerHasLock || *callerHasLock) {
        if (s->lockDepth > 0)
            --s->lockDepth;
        s->lock.unlock();
        if (callerHasLock)
            *callerHasLock = VI_FALSE;
    }
    return VI_SUCCESS;
}

// ------------------------------------------------------------- attributes

ViStatus Vk_GetAttributeIndex(ViSession vi, ViAttr id, ViInt32* index)
{
    auto s = find(vi);
    if (!s)
        return VI_ERROR_INV_OBJECT;
    std::lock_guard lock(s->lock);
    ViStatus st;
    Attribute* a = findAttribute(*s, id, st);
    if (a && index)
        *index = static_cast<ViInt32>(a - s->attributes.data());
    return st;
}

ViStatus Vk_GetAttributeFlags(ViSession vi, ViAttr id, ViInt32* flags)
{
    std::shared_ptr<Session> s;
    ViStatus st;
    if (!flags)
        return VK_ERROR_NULL_POINTER;
    Attribute* a = attributeOf(vi, id, s, st);
    if (!a)
        return st;
    std::lock_guard lock(s->lock);
    *flags = a->record.flags;
    return VI_SUCCESS;
}

ViStatus Vk_SetAttributeFlags(ViSession vi, ViAttr id, ViInt32 flags)
{
    std::shared_ptr<Session> s;
    ViStatus st;
    Attribute* a = attributeOf(vi, id, s, st);
    if (!a)
        return st;
    std::lock_guard lock(s->lock);
    // Bits within VK_VAL_KEEP_ON_FLAG_CHANGE survive from the old flags; every other bit comes
    // from flags.
    a->record.flags = (a->record.flags & VK_VAL_KEEP_ON_FLAG_CHANGE) | flags;
    return VI_SUCCESS;
}

ViStatus Vk_ApplyAttributeDefaults(ViSession vi, ViBoolean includeEngineAttributes)
{
    auto s = find(vi);
    if (!s)
        return VI_ERROR_INV_OBJECT;
    std::lock_guard lock(s->lock);
    for (Attribute& a : s->attributes)
        if (includeEngineAttributes || a.record.id >= VK_FIRST_DRIVER_ATTRIBUTE)
            applyDefault(a);
    return VI_SUCCESS;
}

ViBoolean Vk_RangeChecking(ViSession vi)
{
    auto s = find(vi);
    // A missing session, like a driver without the switch, reads as range checking on;
    // Vk_Simulating falls back to off instead.
    if (!s)
        return VI_TRUE;
    std::lock_guard lock(s->lock);
    return engineSwitch(*s, VK_ATTR_RANGE_CHECK, VI_TRUE);
}

ViBoolean Vk_QueryInstrStatus(ViSession vi)
{
    auto s = find(vi);
    if (!s)
        return VI_TRUE;
    std::lock_guard lock(s->lock);
    return engineSwitch(*s, VK_ATTR_QUERY_INSTRUMENT_STATUS, VI_TRUE);
}

ViBoolean Vk_Simulating(ViSession vi)
{
    auto s = find(vi);
    if (!s)
        return VI_FALSE;
    std::lock_guard lock(s->lock);
    return engineSwitch(*s, VK_ATTR_SIMULATE, VI_FALSE);
}

ViStatus Vk_SetCheckOption(ViSession vi, ViBoolean enabled)
{
    auto s = find(vi);
    if (!s)
        return VI_ERROR_INV_OBJECT;
    std::lock_guard lock(s->lock);
    // Only the value 1 lets Vk_CheckModelOpt test options.
    s->checkOption = enabled ? 1 : 0;
    return VI_SUCCESS;
}

ViStatus Vk_CheckModelOpt(ViSession vi, ViAttr id)
{
    std::shared_ptr<Session> s;
    ViStatus st;
    Attribute* a = attributeOf(vi, id, s, st);
    if (!a)
        return st;
    std::lock_guard lock(s->lock);
    std::string model;
    std::string options;
    // The model and the option list come from the cached text of the INSTRUMENT_MODEL and
    // OPTIONS_LIST attributes; nothing is sent to the instrument.
    for (const Attribute& other : s->attributes) {
        if (other.record.id == VK_ATTR_INSTRUMENT_MODEL)
            model = other.text;
        else if (other.record.id == VK_ATTR_OPTIONS_LIST)
            options = other.text;
    }
    if (a->record.models) {
        bool found = false;
        // models is a '|' list of model prefixes: "AB|CD" accepts a model "CD26", and an empty
        // item never matches.
        std::string list = a->record.models;
        std::size_t start = 0;
        while (!found && start <= list.size()) {
            std::size_t bar = list.find('|', start);
            std::string prefix = list.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
            found = !prefix.empty() && model.rfind(prefix, 0) == 0;
            if (bar == std::string::npos)
                break;
            start = bar + 1;
        }
        if (!found)
            return VK_ERROR_INSTRUMENT_MODEL;
    }
    // Options are tested only while the check option is 1.
    if (a->record.options && s->checkOption == 1 && !Vk_OptionsPresent(a->record.options, model, options))
        return VK_ERROR_INSTRUMENT_OPTION;
    return VI_SUCCESS;
}

bool Vk_OptionsPresent(const std::string& requirement, const std::string& model, const std::string& optionsList)
{
    std::string expression = requirement;
    if (requirement.find('(') != std::string::npos) {
        // Groups "MODEL(expr)" one character apart; the first whose model prefix matches applies.
        std::size_t pos = 0;
        while (pos < requirement.size()) {
            std::size_t open = requirement.find('(', pos);
            std::size_t close = open == std::string::npos ? std::string::npos : requirement.find(')', open);
            if (close == std::string::npos)
                break;
            std::string prefix = requirement.substr(pos, open - pos);
            if (!prefix.empty() && model.rfind(prefix, 0) == 0) {
                expression = requirement.substr(open + 1, close - open - 1);
                break;
            }
            // Skips the ')' and one separator character: for "A(K1)|B(K2)" and model "B7" the
            // expression becomes "K2". When no group matches, the whole requirement stays the
            // expression.
            pos = close + 2;
        }
    }
    bool result = false;
    char op = 0;
    std::size_t start = 0;
    for (;;) {
        std::size_t next = expression.find_first_of("|&", start);
        std::string name = expression.substr(start, next == std::string::npos ? std::string::npos : next - start);
        bool present = !name.empty() && optionsList.find(name) != std::string::npos;
        // Operators apply strictly left to right, with no precedence, so "K1|K2&K3" means (K1 or
        // K2) and K3. A name counts as present when it occurs anywhere in the option list as a
        // substring.
        result = op == 0 ? present : op == '|' ? (result || present) : (result && present);
        if (next == std::string::npos)
            break;
        op = expression[next];
        start = next + 1;
    }
    return result;
}

ViStatus Vk_CheckCallback(ViSession vi, ViConstString repCap, ViAttr id, const void* value)
{
    std::shared_ptr<Session> s;
    ViStatus st;
    Attribute* a = attributeOf(vi, id, s, st);
    if (!a)
        return st;
    std::lock_guard lock(s->lock);
    if ((st = pickRangeTable(vi, repCap, *a)) < 0)
        return st;
    // With no table, every value passes.
    const VkRangeTable* table = a->record.rangeTable;
    if (!table)
        return VI_SUCCESS;
    ViInt32 type = a->record.dataType;
    switch (table->type) {
    case VK_VAL_DISCRETE:
        if (type != VK_VAL_INT32 && type != VK_VAL_REAL64)
            return VK_ERROR_INVALID_TYPE;
        return matchDiscrete(*table, type, value, a->record.comparePrecision) ? VI_SUCCESS : VK_ERROR_INVALID_VALUE;
    case VK_VAL_RANGED: {
        const VkRangeTableEntry* e = table->rangeValues;
        // A ranged table uses only its first entry, as minimum and maximum.
        if (!e || e->cmdString == VK_RANGE_TABLE_END_STRING)
            return VK_ERROR_INVALID_RANGE_TABLE;
        if (type == VK_VAL_INT32) {
            ViInt32 v = *static_cast<const ViInt32*>(value);
            // The bounds are truncated toward zero before integers are compared.
            if (v < static_cast<ViInt32>(e->discreteOrMinValue) || v > static_cast<ViInt32>(e->maxValue))
                return VK_ERROR_INVALID_VALUE;
        } else if (type == VK_VAL_REAL64) {
            ViReal64 v = *static_cast<const ViReal64*>(value);
            // Written as a negated conjunction so that NaN is refused.
            if (!(v >= e->discreteOrMinValue && v <= e->maxValue))
                return VK_ERROR_INVALID_VALUE;
        }
        // Types other than INT32 and REAL64 pass a ranged table unchecked.
        return VI_SUCCESS;
    }
    case VK_VAL_COERCED:
        return VI_SUCCESS;  // sent unchanged; the instrument rounds it
    default:
        return VK_ERROR_INVALID_RANGE_TABLE;
    }
}

ViStatus Vk_WriteCallback(ViSession vi, ViSession io, ViConstString repCap, ViAttr id, const void* value)
{
    std::shared_ptr<Session> s;
    ViStatus st;
    Attribute* a = attributeOf(vi, id, s, st);
    if (!a)
        return st;
    std::lock_guard lock(s->lock);
    if (!a->record.command)
        return VI_SUCCESS;
    std::string command;
    if ((st = Vk_BuildCommandString(vi, id, repCap, command)) < 0)
        return st;
    bool opc = (a->record.flags & VK_VAL_OPC_SYNCHRONIZED) != 0;
    // For an OPC-synchronized attribute, pending status is cleared first, and the text becomes
    // "*CLS;" + command + value + ";*OPC", for example "*CLS;CMD 5;*OPC\n". Vk_SetAttribute does
    // the wait itself.
    if (opc) {
        if ((st = Vk_ClearBeforeRead(vi)) < 0)
            return st;
        command = "*CLS;" + command;
    }
    if ((st = pickRangeTable(vi, repCap, *a)) < 0)
        return st;
    const VkRangeTable* table = a->record.rangeTable;
    ViInt32 type = a->record.dataType;
    char number[64];
    std::string text;
    // A discrete table sends the matching entry's cmdString in place of the number.
    if (table && table->type == VK_VAL_DISCRETE) {
        if (type != VK_VAL_INT32 && type != VK_VAL_REAL64)
            return VK_ERROR_INVALID_TYPE;
        const VkRangeTableEntry* e = matchDiscrete(*table, type, value, a->record.comparePrecision);
        if (!e) {
            double refused = type == VK_VAL_INT32 ? *static_cast<const ViInt32*>(value) : *static_cast<const ViReal64*>(value);
            return Vk_RecordFailure(vi, VK_ERROR_INVALID_VALUE,
                                    "The value " + tivarel::engine::formatReal(refused) + " is none of those " +
                                        Vk_QuoteText(command) + " takes on this model.");
        }
        text = command + " " + e->cmdString;
    } else {
        switch (type) {
        case VK_VAL_INT32:
            std::snprintf(number, sizeof number, "%ld", static_cast<long>(*static_cast<const ViInt32*>(value)));
            text = command + " " + number;
            break;
        case VK_VAL_REAL64:
            text = command + " " + tivarel::engine::formatReal(*static_cast<const ViReal64*>(value));
            break;
        case VK_VAL_STRING: {
            const char* v = *static_cast<const ViConstString*>(value);
            // Strings go in single quotes, and null is sent as ''.
            text = command + " '" + (v ? v : "") + "'";
            break;
        }
        case VK_VAL_BOOLEAN:
            text = command + (*static_cast<const ViBoolean*>(value) ? " ON" : " OFF");
            break;
        case VK_VAL_EVENT:
            text = command;
            break;
        default:
            return VK_ERROR_INVALID_TYPE;
        }
    }
    text += opc ? ";*OPC\n" : "\n";
    ViUInt32 written = 0;
    st = viWrite(io, reinterpret_cast<ViConstBuf>(text.data()), static_cast<ViUInt32>(text.size()), &written);
    if (st < 0)
        return Vk_RecordFailure(vi, st, Vk_DescribeIoFailure(io, st, Vk_QuoteText(text), VkIoStep::Sending));
    // Returns viWrite's own status, which may be a non-negative warning.
    return st;
}

ViStatus Vk_ReadCallback(ViSession vi, ViSession io, ViConstString repCap, ViAttr id, void* value)
{
    std::shared_ptr<Session> s;
    ViStatus st;
    Attribute* a = attributeOf(vi, id, s, st);
    if (!a)
        return st;
    std::lock_guard lock(s->lock);
    if (!a->record.command)
        return VI_SUCCESS;
    std::string command;
    if ((st = Vk_BuildCommandString(vi, id, repCap, command)) < 0)
        return st;
    if ((st = pickRangeTable(vi, repCap, *a)) < 0)
        return st;
    bool readOnly = a->record.access == VK_VAL_READ_ONLY;
    // A read-only attribute's command is already a query; any other gets '?' appended, so "CMD" is
    // sent as "CMD?".
    std::string query = command + (readOnly ? "" : "?");
    // OPC-synchronized reads send the query with *OPC and wait for completion before reading the
    // answer.
    if (a->record.flags & VK_VAL_OPC_SYNCHRONIZED) {
        if ((st = Vk_ClearBeforeRead(vi)) < 0)
            return st;
        query += ";*OPC\n";
        if ((st = viWrite(io, reinterpret_cast<ViConstBuf>(query.data()), static_cast<ViUInt32>(query.size()),
                          nullptr)) < 0)
            return Vk_RecordFailure(vi, st, Vk_DescribeIoFailure(io, st, Vk_QuoteText(query), VkIoStep::Sending));
        if ((st = waitForOpc(vi, io)) < 0)
            return st;
    } else {
        query += "\n";
        if ((st = viWrite(io, reinterpret_cast<ViConstBuf>(query.data()), static_cast<ViUInt32>(query.size()),
                          nullptr)) < 0)
            return Vk_RecordFailure(vi, st, Vk_DescribeIoFailure(io, st, Vk_QuoteText(query), VkIoStep::Sending));
    }
    // One byte more than the read size, so the answer can always be terminated.
    std::vector<char> response(VK_MAX_STRING_LENGTH + 1, '\0');
    ViUInt32 count = 0;
    st = viRead(io, reinterpret_cast<ViPBuf>(response.data()), VK_MAX_STRING_LENGTH, &count);
    if (st < 0)
        return Vk_RecordFailure(vi, st, Vk_DescribeIoFailure(io, st, Vk_QuoteText(query), VkIoStep::Answer));
    response[count] = '\0';
    // The answer ends at its first NUL. line is the answer up to the first CR or LF and serves
    // keywords and strings; numbers are parsed from the whole answer.
    std::string answer(response.data(), strnlen(response.data(), count));
    std::string line = answer.substr(0, answer.find_first_of("\r\n"));
    // What the answer was and what was expected, for the failures below.
    auto refused = [&](ViStatus status, const std::string& expected) {
        return Vk_RecordFailure(vi, status,
                                "The answer " + Vk_QuoteText(answer) + " to " + Vk_QuoteText(query) + " is not " +
                                    expected + ".");
    };
    const VkRangeTable* table = a->record.rangeTable;
    ViInt32 type = a->record.dataType;
    if (table && table->type == VK_VAL_DISCRETE) {
        if (type != VK_VAL_INT32 && type != VK_VAL_REAL64)
            return VK_ERROR_INVALID_TYPE;
        std::string keywords;
        for (const VkRangeTableEntry* e = table->rangeValues; e && e->cmdString != VK_RANGE_TABLE_END_STRING; ++e) {
            // A keyword must equal the line exactly, case included.
            if (line == e->cmdString) {
                if (type == VK_VAL_INT32)
                    *static_cast<ViInt32*>(value) = static_cast<ViInt32>(e->discreteOrMinValue);
                else
                    *static_cast<ViReal64*>(value) = e->discreteOrMinValue;
                return st;
            }
            keywords += (keywords.empty() ? "" : ", ") + std::string(e->cmdString);
        }
        return refused(VK_ERROR_INVALID_VALUE, "one of the keywords this model answers (" + keywords + ")");
    }
    switch (type) {
    case VK_VAL_INT32: {
        long v = 0;
        if (std::sscanf(answer.c_str(), "%ld", &v) != 1)
            return refused(VK_ERROR_UNEXPECTED_RESPONSE, "an integer");
        *static_cast<ViInt32*>(value) = static_cast<ViInt32>(v);
        return st;
    }
    case VK_VAL_REAL64: {
        double v = 0;
        if (!tivarel::engine::parseReal(answer.c_str(), v))
            return refused(VK_ERROR_UNEXPECTED_RESPONSE, "a number");
        *static_cast<ViReal64*>(value) = v;
        return st;
    }
    case VK_VAL_STRING:
        // value is the attribute's own text (see Vk_GetAttribute)
        *static_cast<std::string*>(value) = line;
        return st;
    case VK_VAL_BOOLEAN: {
        // ON and OFF are accepted as prefixes, so "ONE" reads as on; otherwise a number read with
        // %hu is stored unchanged.
        if (answer.rfind("ON", 0) == 0) {
            *static_cast<ViBoolean*>(value) = 1;
            return st;
        }
        if (answer.rfind("OFF", 0) == 0) {
            *static_cast<ViBoolean*>(value) = 0;
            return st;
        }
        unsigned short v = 0;
        if (std::sscanf(answer.c_str(), "%hu", &v) != 1)
            return refused(VK_ERROR_UNEXPECTED_RESPONSE, "ON, OFF or a number");
        *static_cast<ViBoolean*>(value) = v;
        return st;
    }
    default:
        return VK_ERROR_INVALID_TYPE;
    }
}

ViStatus Vk_CheckAttribute(ViSession vi, ViConstString repCap, ViAttr id, ViInt32 optionFlags, const void* value)
{
    std::shared_ptr<Session> s;
    ViStatus st;
    Attribute* a = attributeOf(vi, id, s, st);
    if (!a)
        return st;
    std::lock_guard lock(s->lock);
    if (a->record.access == VK_VAL_READ_ONLY)
        return VK_ERROR_ATTR_NOT_WRITABLE;
    if (a->record.access != VK_VAL_WRITE_ONLY && a->record.access != VK_VAL_READ_WRITE)
        return VK_ERROR_FUNCTION_NOT_SUPPORTED;
    if ((optionFlags & VK_VAL_USER_CALL) && (a->record.flags & VK_VAL_NOT_USER_WRITABLE))
        return VK_ERROR_ATTRIBUTE_NOT_SUPPORTED;
    // The model and option check runs only while status querying is on, and never for engine
    // attributes.
    if (engineSwitch(*s, VK_ATTR_QUERY_INSTRUMENT_STATUS, VI_FALSE) && !(a->record.flags & VK_VAL_ENGINE_ATTRIBUTE))
        if ((st = Vk_CheckModelOpt(vi, id)) < 0)
            return st;
    if (!value)
        return VK_ERROR_NULL_POINTER;
    // A record's own check callback replaces the default range-table check.
    return a->record.checkCallback ? a->record.checkCallback(vi, repCap, id, value)
                                   : Vk_CheckCallback(vi, repCap, id, value);
}

ViStatus Vk_SetAttribute(ViSession vi, ViConstString repCap, ViAttr id, ViInt32 optionFlags, const void* value)
{
    std::shared_ptr<Session> s;
    ViStatus st;
    Attribute* a = attributeOf(vi, id, s, st);
    // Without a session there is no account to record into; once one exists, every failure below
    // is recorded.
    if (!s)
        return st;
    std::lock_guard lock(s->lock);
    if (!a)
        return record(vi, st);
    const VkAttrProperties& r = a->record;
    if (r.access == VK_VAL_READ_ONLY)
        return record(vi, VK_ERROR_ATTR_NOT_WRITABLE);
    if (r.access != VK_VAL_WRITE_ONLY && r.access != VK_VAL_READ_WRITE)
        return record(vi, VK_ERROR_FUNCTION_NOT_SUPPORTED);
    if ((optionFlags & VK_VAL_USER_CALL) && (r.flags & VK_VAL_NOT_USER_WRITABLE))
        return record(vi, VK_ERROR_ATTRIBUTE_NOT_SUPPORTED);
    // Only events carry no value, so only they may pass null.
    if (!value && r.dataType != VK_VAL_EVENT)
        return record(vi, VK_ERROR_NULL_POINTER);
    if (!valueTypeKnown(r.dataType))
        return record(vi, VK_ERROR_INVALID_TYPE);

    // A replacement callback takes the place of every check, all I/O and the status query; when it
    // succeeds, the value is still cached below.
    if (r.replacementCallback) {
        if ((st = r.replacementCallback(vi, repCap, id, VI_TRUE, const_cast<void*>(value))) < 0)
            return record(vi, st);
    } else {
        bool queryStatus = engineSwitch(*s, VK_ATTR_QUERY_INSTRUMENT_STATUS, VI_FALSE);
        bool simulating = engineSwitch(*s, VK_ATTR_SIMULATE, VI_FALSE);
        bool engineAttribute = (r.flags & VK_VAL_ENGINE_ATTRIBUTE) != 0;
        if (queryStatus && !engineAttribute && (st = Vk_CheckModelOpt(vi, id)) < 0)
            return record(vi, st);
        // Range checking covers only INT32 and REAL64 values, and only while RANGE_CHECK is on.
        if ((r.dataType == VK_VAL_INT32 || r.dataType == VK_VAL_REAL64) &&
            engineSwitch(*s, VK_ATTR_RANGE_CHECK, VI_FALSE)) {
            st = r.checkCallback ? r.checkCallback(vi, repCap, id, value) : Vk_CheckCallback(vi, repCap, id, value);
            if (st < 0)
                return record(vi, st);
        }
        ViSession io = Vk_IOSession(vi);
        // While simulating, the write callback runs only for attributes flagged to use callbacks
        // in simulation, and the OPC wait and the status check do not run.
        if (!simulating || (r.flags & VK_VAL_USE_CALLBACKS_FOR_SIMULATION)) {
            st = r.writeCallback ? r.writeCallback(vi, io, repCap, id, value) : Vk_WriteCallback(vi, io, repCap, id, value);
            if (st < 0)
                return record(vi, st);
        }
        if (!simulating) {
            if ((r.flags & VK_VAL_OPC_SYNCHRONIZED) && (st = waitForOpc(vi, io)) < 0)
                return record(vi, st);
            // The instrument status is checked only on calls flagged VK_VAL_USER_CALL, so sets
            // made within the driver skip it.
            if (queryStatus && !engineAttribute && (optionFlags & VK_VAL_USER_CALL) && (st = checkStatus(vi, io, r)) < 0)
                return record(vi, st);
        }
    }
    // The cache takes the value only after every step has succeeded, so a failed set leaves the
    // old value.
    if (r.dataType != VK_VAL_EVENT)
        storeValue(*a, value);
    return VI_SUCCESS;
}

ViStatus Vk_GetAttribute(ViSession vi, ViConstString repCap, ViAttr id, ViInt32 optionFlags, ViInt32 bufferSize,
                         void* value)
{
    std::shared_ptr<Session> s;
    ViStatus st;
    Attribute* a = attributeOf(vi, id, s, st);
    if (!s)
        return st;
    std::lock_guard lock(s->lock);
    if (!a)
        return record(vi, st);
    const VkAttrProperties& r = a->record;
    if (r.access == VK_VAL_WRITE_ONLY)
        return record(vi, VK_ERROR_ATTR_NOT_READABLE);
    if (r.access != VK_VAL_READ_ONLY && r.access != VK_VAL_READ_WRITE)
        return record(vi, VK_ERROR_FUNCTION_NOT_SUPPORTED);
    if ((optionFlags & VK_VAL_USER_CALL) && (r.flags & VK_VAL_NOT_USER_READABLE))
        return record(vi, VK_ERROR_ATTRIBUTE_NOT_SUPPORTED);
    if (!value)
        return record(vi, VK_ERROR_NULL_POINTER);

    // The read fills a scratch copy first: a failed read leaves the cache as it was.
    Attribute fresh = *a;
    // target points into fresh; for strings it points at a std::string, which is what
    // Vk_ReadCallback writes for VK_VAL_STRING.
    void* target = nullptr;
    switch (r.dataType) {
    case VK_VAL_INT32: target = &fresh.int32; break;
    case VK_VAL_REAL64: target = &fresh.real64; break;
    case VK_VAL_BOOLEAN: target = &fresh.boolean; break;
    case VK_VAL_SESSION: target = &fresh.session; break;
    case VK_VAL_ADDR: target = &fresh.address; break;
    case VK_VAL_STRING: target = &fresh.text; break;
    default: return record(vi, VK_ERROR_INVALID_TYPE);
    }
    bool simulating = engineSwitch(*s, VK_ATTR_SIMULATE, VI_FALSE);
    if (r.replacementCallback) {
        if ((st = r.replacementCallback(vi, repCap, id, VI_FALSE, target)) < 0)
            return record(vi, st);
        takeValue(*a, fresh);
    } else {
        bool queryStatus = engineSwitch(*s, VK_ATTR_QUERY_INSTRUMENT_STATUS, VI_FALSE);
        bool engineAttribute = (r.flags & VK_VAL_ENGINE_ATTRIBUTE) != 0;
        ViSession io = Vk_IOSession(vi);
        if (queryStatus && !engineAttribute && (st = Vk_CheckModelOpt(vi, id)) < 0)
            return record(vi, st);
        if (!simulating && (r.flags & VK_VAL_WAIT_FOR_OPC_BEFORE_READS) && (st = waitForOpc(vi, io)) < 0)
            return record(vi, st);
        // While simulating without callbacks, the cache stays unchanged, so a simulated get
        // returns the last value set or the default.
        if (!simulating || (r.flags & VK_VAL_USE_CALLBACKS_FOR_SIMULATION)) {
            st = r.readCallback ? r.readCallback(vi, io, repCap, id, target) : Vk_ReadCallback(vi, io, repCap, id, target);
            if (st < 0)
                return record(vi, st);
            takeValue(*a, fresh);
        }
        if (!simulating && queryStatus && !engineAttribute && (optionFlags & VK_VAL_USER_CALL) &&
            (st = checkStatus(vi, io, r)) < 0)
            return record(vi, st);
    }
    // The value handed back always comes from the cache, which a successful read has just updated.
    switch (r.dataType) {
    case VK_VAL_INT32: *static_cast<ViInt32*>(value) = a->int32; break;
    case VK_VAL_REAL64: *static_cast<ViReal64*>(value) = a->real64; break;
    case VK_VAL_BOOLEAN: *static_cast<ViBoolean*>(value) = a->boolean; break;
    case VK_VAL_SESSION: *static_cast<ViSession*>(value) = a->session; break;
    case VK_VAL_ADDR: *static_cast<ViAddr*>(value) = a->address; break;
    case VK_VAL_STRING:
        // Strings need a positive buffer size, and the text is cut to bufferSize − 1 characters.
        if (bufferSize <= 0)
            return record(vi, VK_ERROR_INVALID_PARAMETER);
        copyText(static_cast<ViChar*>(value), static_cast<std::size_t>(bufferSize), a->text);
        break;
    default:
        return record(vi, VK_ERROR_INVALID_TYPE);
    }
    return VI_SUCCESS;
}

// ------------------------------------------------------------------ errors

ViStatus Vk_SetErrorInfo(ViSession vi, ViBoolean overwrite, ViStatus primary, ViStatus secondary,
                         ViConstString elaboration)
{
    auto s = find(vi);
    if (!s)
        return VI_ERROR_INV_OBJECT;
    std::lock_guard lock(s->lock);
    // The elaboration is cut at VK_MAX_STRING_LENGTH − 1 characters.
    std::string text = elaboration ? std::string(elaboration, strnlen(elaboration, VK_MAX_STRING_LENGTH - 1)) : "";
    // A status is stored when overwrite is set. A failure is also stored when no failure is stored
    // yet, or when it is the first one since the outermost lock was taken. A second failure
    // recorded while the same operation unwinds keeps the first, so the account describes what
    // went wrong first.
    if (overwrite || (primary < 0 && (s->primaryError >= 0 || s->freshOperation))) {
        s->primaryError = primary;
        s->secondaryError = secondary;
        s->elaboration = text;
        if (primary < 0)
            s->freshOperation = false;
    } else if (primary < 0 && primary == s->primaryError && s->elaboration.empty() && !text.empty()) {
        s->elaboration = text;  // an outer layer describes the failure an inner one recorded
    } else {
        return VI_SUCCESS;
    }
    // The error attributes mirror the account, so Vk_GetAttribute can read it.
    for (Attribute& a : s->attributes) {
        if (a.record.id == VK_ATTR_PRIMARY_ERROR)
            a.int32 = s->primaryError;
        else if (a.record.id == VK_ATTR_SECONDARY_ERROR)
            a.int32 = s->secondaryError;
        else if (a.record.id == VK_ATTR_ERROR_ELABORATION)
            a.text = s->elaboration;
    }
    return VI_SUCCESS;
}

ViStatus Vk_GetErrorInfo(ViSession vi, ViStatus* primary, ViStatus* secondary, ViChar elaboration[])
{
    auto s = find(vi);
    if (!s)
        return VI_ERROR_INV_OBJECT;
    std::lock_guard lock(s->lock);
    if (primary)
        *primary = s->primaryError;
    if (secondary)
        *secondary = s->secondaryError;
    // elaboration must hold VK_MAX_STRING_LENGTH characters.
    if (elaboration)
        copyText(elaboration, VK_MAX_STRING_LENGTH, s->elaboration);
    // Reading the account clears it, so a second call reports no error.
    return Vk_ClearErrorInfo(vi);
}

ViStatus Vk_RecordFailure(ViSession vi, ViStatus status, const std::string& description)
{
    // Non-negative statuses, warnings included, are returned without being recorded.
    if (status < 0)
        Vk_SetErrorInfo(vi, VI_FALSE, status, 0, description.c_str());
    return status;
}

std::string Vk_QuoteText(const std::string& text, std::size_t limit)
{
    std::string body = text;
    // Trailing line ends are dropped, so a command's final newline is not shown.
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r'))
        body.pop_back();
    std::string out = "\"";
    std::size_t shown = 0;
    for (unsigned char c : body) {
        // At most limit characters are shown, then "..." and the full length: limit 3 on ABCDE
        // gives "ABC..." (5 bytes).
        if (shown++ == limit) {
            out += "...";
            break;
        }
        // Printable ASCII other than the double quote and the backslash is copied as it is; CR and
        // LF become \r and \n, and every other byte, those two characters included, becomes \xNN.
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        }
    }
    out += '"';
    if (body.size() > limit)
        out += " (" + std::to_string(body.size()) + " bytes)";
    return out;
}

std::string Vk_DescribeIoFailure(ViSession io, ViStatus status, const std::string& subject, VkIoStep step)
{
    bool sending = step == VkIoStep::Sending;
    switch (status) {
    case VI_ERROR_TMO: {
        ViUInt32 timeout = 0;
        // The time-out is named only when VISA reports a finite one, as in " within the I/O
        // time-out of 2000 ms."; otherwise the text ends " in time.".
        bool known = viGetAttribute(io, VI_ATTR_TMO_VALUE, &timeout) >= 0 && timeout != VI_TMO_INFINITE;
        std::string within = known ? " within the I/O time-out of " + std::to_string(timeout) + " ms." : " in time.";
        return sending ? "Sending " + subject + " did not complete" + within : "No answer to " + subject + within;
    }
    case VI_ERROR_ABORT:
        return (sending ? "Sending " + subject : "Waiting for the answer to " + subject) + " was aborted.";
    case VI_ERROR_CONN_LOST:
        return "The connection was lost while " + (sending ? "sending " + subject : "waiting for the answer to " + subject) +
               ".";
    case VI_ERROR_IO:
        return "I/O error while " + (sending ? "sending " + subject : "reading the answer to " + subject) + ".";
    default:
        return (sending ? "Sending " + subject : "Reading the answer to " + subject) + " failed.";
    }
}

ViStatus Vk_ClearErrorInfo(ViSession vi)
{
    auto s = find(vi);
    if (!s)
        return VI_ERROR_INV_OBJECT;
    std::lock_guard lock(s->lock);
    // The account and its mirrored attributes are cleared together, so both read as no error.
    s->primaryError = 0;
    s->secondaryError = 0;
    s->elaboration.clear();
    for (Attribute& a : s->attributes) {
        if (a.record.id == VK_ATTR_PRIMARY_ERROR || a.record.id == VK_ATTR_SECONDARY_ERROR)
            a.int32 = 0;
        else if (a.record.id == VK_ATTR_ERROR_ELABORATION)
            a.text.clear();
    }
    return VI_SUCCESS;
}

ViStatus Vk_GetErrorMessage(ViStatus status, ViInt32 bufferSize, ViChar buffer[])
{
    if (!buffer || bufferSize <= 0)
        return VK_ERROR_NULL_POINTER;
    ViChar visaText[VI_FIND_BUFLEN] = {};
    // VISA's own descriptions come first, then the engine's texts. A code that neither knows gives
    // a fixed text and VI_WARN_UNKNOWN_STATUS, which is what Vk_GetSpecificDriverStatusDesc waits
    // for before it searches the driver's table.
    ViStatus st = viStatusDesc(VI_NULL, status, visaText);
    if (st == VI_SUCCESS) {
        copyText(buffer, static_cast<std::size_t>(bufferSize), visaText);
        return VI_SUCCESS;
    }
    if (const char* text = tivarel::engine::engineStatusText(status)) {
        copyText(buffer, static_cast<std::size_t>(bufferSize), text);
        return VI_SUCCESS;
    }
    copyText(buffer, static_cast<std::size_t>(bufferSize), "The status code passed to the operation could not be interpreted.");
    return VI_WARN_UNKNOWN_STATUS;
}

ViStatus Vk_GetSpecificDriverStatusDesc(ViSession, ViStatus status, ViInt32 bufferSize, ViChar buffer[],
                                        const VkStringValueTableEntry driverTable[])
{
    ViStatus st = Vk_GetErrorMessage(status, bufferSize, buffer);
    if (st != VI_WARN_UNKNOWN_STATUS)
        return st;
    // The driver table ends at the first entry with a null text, and the first matching code wins.
    for (std::size_t i = 0; driverTable && driverTable[i].text; ++i) {
        if (driverTable[i].code == status) {
            copyText(buffer, static_cast<std::size_t>(bufferSize), driverTable[i].text);
            return VI_SUCCESS;
        }
    }
    return st;
}

// ---------------------------------------------------------- command text

ViStatus Vk_GetTokenAtIndex(ViConstString list, ViConstString separator, ViInt32 index, std::string& token)
{
    if (!list || !separator)
        return VK_ERROR_NULL_POINTER;
    std::string text = list;
    std::string sep = separator;
    std::size_t start = 0;
    for (ViInt32 i = 0;; ++i) {
        // "a,b,c" gives "b" at index 1 and VK_ERROR_INDEX_IS_TOO_HIGH at 3, and "a,,c" gives an
        // empty token at 1. An empty separator makes the whole list token 0, and a negative index
        // always fails.
        std::size_t at = sep.empty() ? std::string::npos : text.find(sep, start);
        if (i == index) {
            token = text.substr(start, at == std::string::npos ? std::string::npos : at - start);
            return VI_SUCCESS;
        }
        if (at == std::string::npos || index < 0)
            return VK_ERROR_INDEX_IS_TOO_HIGH;
        start = at + sep.size();
    }
}

ViStatus Vk_GetIndexOfToken(ViConstString list, ViConstString separator, ViInt32* index, ViConstString token)
{
    if (!list || !separator || !index || !token)
        return VK_ERROR_NULL_POINTER;
    std::string item;
    // Rescans the list from its start for each index, and stops at the first exact match.
    for (ViInt32 i = 0; Vk_GetTokenAtIndex(list, separator, i, item) == VI_SUCCESS; ++i) {
        if (item == token) {
            *index = i;
            return VI_SUCCESS;
        }
    }
    return VK_ERROR_INVALID_VALUE;
}

ViStatus Vk_BuildCommandString(ViSession vi, ViAttr id, ViConstString repCap, std::string& command)
{
    std::shared_ptr<Session> s;
    ViStatus st;
    Attribute* a = attributeOf(vi, id, s, st);
    if (!a)
        return st;
    std::lock_guard lock(s->lock);
    std::string templ = a->record.command ? a->record.command : "";
    if (!a->record.usesRepCaps) {
        command = templ;
        return VI_SUCCESS;
    }
    // The caller's names, split at commas and trimmed.
    std::vector<std::string> names;
    {
        std::string text = repCap ? repCap : "";
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t comma = text.find(',', start);
            std::string n = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            // Names are trimmed of spaces and tabs, and empty ones are dropped, so "A, ,B" gives A
            // and B.
            n.erase(0, n.find_first_not_of(" \t"));
            n.erase(n.find_last_not_of(" \t") + 1);
            if (!n.empty())
                names.push_back(n);
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
    command.clear();
    std::size_t pos = 0;
    // At most ten placeholders are replaced; text after the tenth is copied as it stands, braces
    // included.
    for (int placeholder = 0; placeholder < 10; ++placeholder) {
        std::size_t open = templ.find('{', pos);
        if (open == std::string::npos)
            break;
        std::size_t close = templ.find('}', open);
        if (close == std::string::npos)
            return VK_ERROR_BADLY_FORMED_SELECTOR;
        command += templ.substr(pos, open - pos);
        std::string name = templ.substr(open + 1, close - open - 1);
        const RepCapRow* row = nullptr;
        for (const RepCapRow& r : s->repCaps)
            if (r.name == name) {
                row = &r;
                break;
            }
        if (!row)
            return VK_ERROR_BADLY_FORMED_SELECTOR;
        std::string chosen;
        std::string allowed;
        // Without names, the first allowed name is used. Otherwise the first allowed name, in the
        // row's order, that the caller listed is chosen: allowed "A,B" with caller "B, A" chooses
        // A.
        if (names.empty()) {
            Vk_GetTokenAtIndex(row->allowedNames.c_str(), ",", 0, chosen);
        } else {
            for (ViInt32 i = 0; chosen.empty() && Vk_GetTokenAtIndex(row->allowedNames.c_str(), ",", i, allowed) == VI_SUCCESS; ++i)
                if (std::find(names.begin(), names.end(), allowed) != names.end())
                    chosen = allowed;
            if (chosen.empty())
                return VK_ERROR_CHANNEL_NAME_REQUIRED;
        }
        ViInt32 index = 0;
        // The chosen name's position picks the command value: names "A,B" with values "1,2" send 2
        // for B.
        if (Vk_GetIndexOfToken(row->allowedNames.c_str(), ",", &index, chosen.c_str()) != VI_SUCCESS) {
            Vk_SetErrorInfo(vi, VI_FALSE, VK_ERROR_CHANNEL_NAME_NOT_ALLOWED, 0,
                            "The passed repeated capability name is either restricted for the attribute or not supported at all.");
            return VK_ERROR_CHANNEL_NAME_NOT_ALLOWED;
        }
        std::string value;
        if (Vk_GetTokenAtIndex(row->commandValues.c_str(), ",", index, value) != VI_SUCCESS) {
            Vk_SetErrorInfo(vi, VI_FALSE, VK_ERROR_CHANNEL_NAME_NOT_ALLOWED, 0,
                            "The repeated capability name has no command value attached to it.");
            return VK_ERROR_CHANNEL_NAME_NOT_ALLOWED;
        }
        command += value;
        pos = close + 1;
    }
    command += templ.substr(pos);
    return VI_SUCCESS;
}

// ------------------------------------------------------------------- I/O

ViStatus Vk_ClearBeforeRead(ViSession vi)
{
    ViSession io = Vk_IOSession(vi);
    // Bounded: a broken instrument that always reports a message must not hold us forever.
    auto failed = [&](ViStatus st, const char* subject, VkIoStep step) {
        return Vk_RecordFailure(vi, st, Vk_DescribeIoFailure(io, st, subject, step));
    };
    for (int round = 0; round < 64; ++round) {
        ViUInt16 stb = 0;
        ViStatus st = viReadSTB(io, &stb);
        if (st < 0)
            return failed(st, "the status byte query", VkIoStep::Answer);
        // The loop repeats until both bits are clear. Bit 0x04 leads to reading *ESR? and one
        // :SYST:ERR? line; bit 0x10 leads to discarding part of a waiting message.
        if (!(stb & 0x04) && !(stb & 0x10))
            return VI_SUCCESS;
        if (stb & 0x04) {
            long esr = 0;
            // The register and the error line are read only to clear them; the %*[^\r\n] format
            // discards the line's text.
            if ((st = viQueryf(io, "*ESR?\n", "%ld", &esr)) < 0)
                return failed(st, "\"*ESR?\"", VkIoStep::Answer);
            if ((st = viQueryf(io, ":SYST:ERR?\n", "%*[^\r\n]")) < 0)
                return failed(st, "\":SYST:ERR?\"", VkIoStep::Answer);
        }
        if (stb & 0x10) {
            // At most 10 bytes are read per round, so a longer message takes several of the 64
            // rounds.
            ViByte scratch[10];
            ViUInt32 count = 0;
            if ((st = viRead(io, scratch, sizeof scratch, &count)) < 0)
                return failed(st, "a waiting message", VkIoStep::Answer);
        }
    }
    // After 64 rounds it gives up and still reports success.
    return VI_SUCCESS;
}

ViStatus Vk_WriteInstrData(ViSession vi, ViConstString text)
{
    if (!text)
        return VK_ERROR_NULL_POINTER;
    ViUInt32 written = 0;
    ViSession io = Vk_IOSession(vi);
    // Sends the text as it stands, with no terminator added; a failure is recorded with the text
    // quoted.
    ViStatus st = viWrite(io, reinterpret_cast<ViConstBuf>(text), static_cast<ViUInt32>(std::strlen(text)), &written);
    if (st < 0)
        Vk_RecordFailure(vi, st, Vk_DescribeIoFailure(io, st, Vk_QuoteText(text), VkIoStep::Sending));
    return st;
}

ViStatus Vk_ReadInstrData(ViSession vi, ViInt32 count, ViChar buffer[], ViUInt32* readCount)
{
    // A negative count is refused with VK_ERROR_NULL_POINTER.
    if (!buffer || count < 0)
        return VK_ERROR_NULL_POINTER;
    ViSession io = Vk_IOSession(vi);
    ViStatus st = viRead(io, reinterpret_cast<ViPBuf>(buffer), static_cast<ViUInt32>(count), readCount);
    if (st < 0)
        Vk_RecordFailure(vi, st, Vk_DescribeIoFailure(io, st, "the last command", VkIoStep::Answer));
    return st;
}

void Vk_Delay(ViReal64 seconds)
{
    // Zero, negative and NaN delays return at once.
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}
