// KVADRIKS_QR_API marks what the shared library exports; it is built with
// hidden visibility, so anything without the mark stays inside it. On
// Windows the build of the DLL defines KVADRIKS_QR_BUILDING_DLL and its
// users KVADRIKS_QR_DLL (the CMake targets do both); the static library
// needs neither.
#pragma once

#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(KVADRIKS_QR_BUILDING_DLL)
#define KVADRIKS_QR_API __declspec(dllexport)
#elif defined(KVADRIKS_QR_DLL)
#define KVADRIKS_QR_API __declspec(dllimport)
#else
#define KVADRIKS_QR_API
#endif
#elif defined(__GNUC__) || defined(__clang__)
#define KVADRIKS_QR_API __attribute__((visibility("default")))
#else
#define KVADRIKS_QR_API
#endif
