#pragma once
// The settings object: a sectioned text file of "tag = value" lines held in
// memory. Tivarel reads and writes "defaults.set" and other "*.set" files with
// it. No toolkit, no Qt: the reader is also built into a fuzz target.
//
// What the writer produces:
//   [Section]\r\n
//   Tag = 42\r\n                 (integers "%ld", doubles "%.16g")
//   Tag = "escaped text"\r\n     (strings, quoted and escaped)
//   Tag Line0001 = "…80 chars…"  (values over 80 characters, in pieces)
//   \r\n                         (an empty line after every section)
// What the reader accepts: any line end (LF, CR, NUL, CR LF, LF CR), lines of
// up to 255 characters (the rest is skipped), leading white space, ";"
// comments (kept and written back), names compared without letter case and
// surrounding white space, the first occurrence of a name wins.

#include <cstddef>
#include <string>

struct IniObject;
using IniText = IniObject*;

// Return codes. 0 and 1 are the getters' "missing" and "found".
constexpr int INI_OK = 0;
constexpr int INI_FOUND = 1;
constexpr int INI_ERR_OUT_OF_MEMORY = -12;
constexpr int INI_ERR_OPEN_FAILED = -91;       // file could not be opened or created
constexpr int INI_ERR_READ_FAILED = -92;
constexpr int INI_ERR_WRITE_FAILED = -93;      // writing, flushing or renaming failed
constexpr int INI_ERR_NO_TEMP_NAME = -94;      // no unused temporary name found in the target's folder
constexpr int INI_ERR_READ_ONLY = -95;         // the target exists and is not writable
constexpr int INI_ERR_BAD_ARGUMENT = -96;
constexpr int INI_ERR_INVALID_INTEGER = -5021;
constexpr int INI_ERR_INVALID_DOUBLE = -5023;

// Text of a return code, for messages at the edge.
std::string Ini_ErrorText(int code);

// autoSort 0 keeps sections and items in the order they were added or read;
// any other value writes them sorted by name.
IniText Ini_New(int autoSort);
void Ini_Dispose(IniText ini);

// Adds the contents of the file (or buffer) to the object. Returns 0, or
// INI_ERR_OPEN_FAILED / INI_ERR_READ_FAILED / INI_ERR_BAD_ARGUMENT.
int Ini_ReadFromFile(IniText ini, const std::string& path);
int Ini_ReadFromBuffer(IniText ini, const char* data, std::size_t size);

// Writes the object through a temporary file in the target's folder that
// replaces the target only once it is complete and on the disk (write, fsync,
// rename), so a failure leaves the previous file as it was. Returns 0 or a
// negative code; reason, when given, receives what failed with the system's
// own words (for example "No space left on device").
//
// The temporary file is named after the target, the writer and the host:
//   ".<target name>~<process id>@<host name>.<12 hexadecimal digits>"
// (hidden, unique: created with O_EXCL under a random suffix). A writer killed
// during a save leaves its temporary behind; every save first removes the
// temporaries of the same target that a process of this host left which no
// longer runs, so leftovers never pile up and never block a save. Temporaries
// of a running writer, or of another host sharing the folder, stay untouched.
// Temporaries "ini$$<digit>.CVI" of earlier versions are removed once they are
// an hour old (no save takes that long).
int Ini_WriteToFile(IniText ini, const std::string& path, std::string* reason = nullptr);
// The exact bytes Ini_WriteToFile writes.
std::string Ini_WriteToString(IniText ini);

// Each Put replaces the value of the first item with that tag in the first
// section with that name, or appends the section and item.
int Ini_PutInt(IniText ini, const std::string& section, const std::string& tag, int value);
int Ini_PutDouble(IniText ini, const std::string& section, const std::string& tag, double value);
// Stores the text escaped (\" \\ \t \n \r \xhh) and written in double quotes.
int Ini_PutString(IniText ini, const std::string& section, const std::string& tag, const std::string& value);

// Getters: 0 when the section or tag is missing (target unchanged), 1 when a
// value was stored, or a negative code (target unchanged).
int Ini_GetInt(IniText ini, const std::string& section, const std::string& tag, int* value);
int Ini_GetDouble(IniText ini, const std::string& section, const std::string& tag, double* value);
// Clears *value first; on 1 it holds the unescaped text.
int Ini_GetStringCopy(IniText ini, const std::string& section, const std::string& tag, std::string* value);
// The stored value text as read or put (still escaped), or 0 when missing.
int Ini_GetRawString(IniText ini, const std::string& section, const std::string& tag, std::string* value);

int Ini_NumberOfSections(IniText ini);
int Ini_NumberOfItems(IniText ini, const std::string& section);
bool Ini_SectionExists(IniText ini, const std::string& section);
bool Ini_ItemExists(IniText ini, const std::string& section, const std::string& tag);

// Compares two names without regard to ASCII letter case and to white space at
// either end; <0, 0, >0 like strcmp.
int StrICmpWithoutSurrWhiteSpace(const std::string& a, const std::string& b);

// The escaping of Ini_PutString and the unescaping of Ini_GetStringCopy.
std::string Ini_EscapeString(const std::string& text);
std::string Ini_UnescapeString(const std::string& text);
