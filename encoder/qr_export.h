// KVADRIKS_QR_API marks what the shared library exports; it is built with
// hidden visibility, so anything without the mark stays inside it.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define KVADRIKS_QR_API __attribute__((visibility("default")))
#else
#define KVADRIKS_QR_API
#endif
