// The engine's table of status texts. Lookups take the first row whose code
// matches.
#include "engine_status.h"

#include "engine.h"

namespace tivarel::engine {

namespace {
// One status code with its text. The code is held unsigned so rows can be written in the same hex
// form as the engine's status constants; it becomes a ViStatus only when compared.
struct Row {
    std::uint32_t code;
    // Each text is a string literal with static storage, so a pointer returned from the lookup
    // stays valid for the life of the program and must not be freed.
    const char* text;
};

// Order matters because a lookup stops at the first matching code. The parameter rows share codes
// with earlier rows (0xBFFC0001 to 0xBFFC0008, 0xBFFC0011, 0xBFFC0012). A row added for a code
// that is already listed has no effect unless it is placed above the existing row. Zero maps to
// "No error.", so a success status still yields text.
constexpr Row kRows[] = {
    {0x00000000u, "No error."},
    {0xBFFC0000u, "Unknown or system error."},
    {0xBFFC0001u, "Instrument error detected. Call the Prefix_error_query function and examine the error."},
    {0xBFFC0002u, "File could not be opened."},
    {0xBFFC0003u, "File is being read."},
    {0xBFFC0004u, "File is being modified."},
    {0xBFFC0005u, "The driver module file could not be loaded."},
    {0xBFFC0006u, "Invalid option value in the option string."},
    {0xBFFC0007u, "The option string contains an invalid option name."},
    {0xBFFC0008u, "A required function of the driver module was not found."},
    {0xBFFC0009u, "The session's configuration file entry could not be found."},
    {0xBFFC000Au, "The session's configuration file entry is invalid."},
    {0xBFFC000Bu, "The logical name could not be found in the configuration."},
    {0xBFFC000Cu, "Attribute ID not recognized."},
    {0xBFFC000Du, "Attribute is read-only."},
    {0xBFFC000Eu, "Attribute is write-only."},
    {0xBFFC000Fu, "Invalid parameter."},
    {0xBFFC0010u, "Invalid value for parameter or property."},
    {0xBFFC0011u, "Function or method not supported."},
    {0xBFFC0012u, "Attribute or property not supported."},
    {0xBFFC0013u, "The enumeration value for the parameter is not supported."},
    {0xBFFC0014u, "Invalid Type."},
    {0xBFFC0015u, "The attribute and function parameter types do not match."},
    {0xBFFC0016u, "The specified attribute already has a value waiting to be updated."},
    {0xBFFC0017u, "The specified item already exists."},
    {0xBFFC0018u, "Not a valid configuration."},
    {0xBFFC0019u, "The requested item or value does not exist or is not available."},
    {0xBFFC001Au, "The requested attribute value is not known and cannot be determined."},
    {0xBFFC001Bu, "There is no range table for this attribute."},
    {0xBFFC001Cu, "The range table is invalid."},
    {0xBFFC001Du, "A connection to the instrument has not been established."},
    {0xBFFC001Eu, "The session handle is not valid for this operation."},
    {0xBFFC001Fu, "The instrument driver has not been initialized."},
    {0xBFFC0020u, "Channel or repeated capability name specified is not valid for the instrument."},
    {0xBFFC003Du, "Unable to find any channel or repeated capability strings."},
    {0xBFFC0044u, "Channel or repeated capability name required."},
    {0xBFFC0045u, "The channel or repeated capability name is not allowed."},
    {0xBFFC0047u, "This operation requires a channel or repeated capability based attribute. The specified attribute is not channel or repeated capability based."},
    {0xBFFC0051u, "The index exceeds the number of items available."},
    {0xBFFC0056u, "The necessary memory could not be allocated."},
    {0xBFFC0058u, "NULL pointer passed for parameter or property."},
    {0xBFFC0059u, "Unexpected response from the instrument."},
    {0xBFFC6002u, "The repeated capability table cannot be built because it already exists."},
    {0xBFFC09F1u, "Required instrument option(s) not present."},
    {0xBFFC09F2u, "Required instrument model(s) not present."},
    {0x3FFC0101u, "Identification query not supported."},
    {0x3FFC0102u, "Reset operation not supported."},
    {0x3FFC0103u, "Self test operation not supported."},
    {0x3FFC0104u, "Error query operation not supported."},
    {0x3FFC0105u, "Revision query not supported."},
    // Parameter rows: shadowed by the rows above for the same codes, kept for completeness.
    {0xBFFC0001u, "Parameter 1 out of range, or error trying to set it."},
    {0xBFFC0002u, "Parameter 2 out of range, or error trying to set it."},
    {0xBFFC0003u, "Parameter 3 out of range, or error trying to set it."},
    {0xBFFC0004u, "Parameter 4 out of range, or error trying to set it."},
    {0xBFFC0005u, "Parameter 5 out of range, or error trying to set it."},
    {0xBFFC0006u, "Parameter 6 out of range, or error trying to set it."},
    {0xBFFC0007u, "Parameter 7 out of range, or error trying to set it."},
    {0xBFFC0008u, "Parameter 8 out of range, or error trying to set it."},
    {0xBFFC0011u, "Instrument failed the ID Query."},
    {0xBFFC0012u, "Invalid response from instrument."},
};
}  // namespace

// Scans the rows from the top and returns the first text whose code equals status. The code goes
// through the same static_cast that vkStatus in engine.h uses, so the engine's constants match
// their rows. For example, VK_ERROR_INVALID_ATTRIBUTE (0xBFFC000C) yields "Attribute ID not
// recognized.".
const char* engineStatusText(ViStatus status)
{
    // A linear scan is enough for a table of about sixty rows. It also keeps the first-match rule
    // that the row order relies on.
    for (const Row& r : kRows)
        if (static_cast<ViStatus>(r.code) == status)
            return r.text;
    // Any code absent from the table gets nullptr rather than an empty text, including
    // driver-specific and VISA codes. Callers must test for it before using the result.
    return nullptr;
}

}  // namespace tivarel::engine
