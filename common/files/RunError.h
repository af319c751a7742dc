#pragma once
// The game's run-time errors: a failing file operation (or a range or memory
// fault) ends the program with one of these numbers as its exit code, and the
// number is what the error log reports. One error type carries them all; it is
// caught at one place, the end of the call.

#include <stdexcept>
#include <string>

namespace ErrorCode {
inline constexpr int FileNotFound = 2;
inline constexpr int PathNotFound = 3;
inline constexpr int TooManyOpenFiles = 4;
inline constexpr int AccessDenied = 5;
inline constexpr int ReadPastEnd = 100;  // short record, or a file that is no whole number of records
inline constexpr int WriteFailed = 101;
inline constexpr int WriteProtected = 150;
inline constexpr int RangeCheck = 201;    // an index or number outside what it may be
inline constexpr int HeapOverflow = 203;  // not enough memory, or a file too large to hold
}  // namespace ErrorCode

struct RunError : std::runtime_error {
  int Code;
  RunError(int code, const std::string& detail) : std::runtime_error(detail), Code(code) {}
};

// The run-time error number for a failed open of an existing or missing file.
int OpenErrorCode(int errnoValue);
