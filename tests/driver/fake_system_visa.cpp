// A stand-in for a vendor's VISA library, loaded by the VISA layer in
// system_visa_test: every operation answers with a value the test can
// recognise. Built without viVQueryf when INCOMPLETE is defined.
#include <cstdarg>
#include <cstdint>
#include <cstring>

using Status = std::int32_t;
using Session = std::uint32_t;

extern "C" {
Status viOpenDefaultRM(Session* rm)
{
    *rm = 4242;
    return 0;
}
Status viOpen(Session, const char* name, std::uint32_t, std::uint32_t, Session* vi)
{
    // Only resource names starting with "GPIB" open, always as session 77; any other name returns
    // 0xBFFF0011 cast to a signed status, which is negative.
    if (std::strncmp(name, "GPIB", 4) != 0)
        return static_cast<Status>(0xBFFF0011u);
    *vi = 77;
    return 0;
}
Status viClose(std::uint32_t) { return 0; }
Status viSetAttribute(std::uint32_t, std::uint32_t, std::uint64_t) { return 0; }
Status viGetAttribute(std::uint32_t, std::uint32_t, void* value)
{
    // Whatever attribute is asked for, writes a 16-bit 1, so the caller's buffer must hold at
    // least two bytes.
    std::uint16_t gpib = 1;
    std::memcpy(value, &gpib, sizeof gpib);
    return 0;
}
Status viStatusDesc(std::uint32_t, Status, char* text)
{
    // The copy is unbounded, so text must have room for this string and its terminator.
    std::strcpy(text, "text of the system library");
    return 0;
}
Status viSetBuf(Session, std::uint16_t, std::uint32_t) { return 0; }
Status viFlush(Session, std::uint16_t) { return 0; }
Status viWrite(Session, const unsigned char*, std::uint32_t count, std::uint32_t* written)
{
    *written = count;
    return 0;
}
Status viRead(Session, unsigned char* buffer, std::uint32_t count, std::uint32_t* read)
{
    const char answer[] = "fake\n";
    // Copies at most five bytes and no terminator: for example, count 3 gives "fak" with read set
    // to 3.
    std::uint32_t n = count < 5 ? count : 5;
    std::memcpy(buffer, answer, n);
    *read = n;
    return 0;
}
Status viReadSTB(Session, std::uint16_t* stb)
{
    *stb = 0x42;
    return 0;
}
Status viClear(Session) { return 0; }
Status viVPrintf(Session, const char*, va_list) { return 0; }
Status viVScanf(Session, const char*, va_list) { return 0; }
#ifndef INCOMPLETE
Status viVQueryf(Session, const char*, const char*, va_list) { return 0; }
#endif
}
