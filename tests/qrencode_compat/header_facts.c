/* What a program built against libqrencode's qrencode.h relies on, as facts
 * the compiler checks: compiled once against the distribution's header and
 * once against ours (qrencode_compat/qrencode.h), so that both say the same.
 * Every call's type is checked by assignment to a pointer of that type. */
#include <qrencode.h>
#include <stddef.h>

/* A calling program holds these numbers as compiled constants, so a header with another numbering
   would make it pass a different mode without any error. QR_MODE_NUL is -1, which lets the real
   modes count from 0. */
_Static_assert(QR_MODE_NUL == -1 && QR_MODE_NUM == 0 && QR_MODE_AN == 1 && QR_MODE_8 == 2 && QR_MODE_KANJI == 3 &&
                   QR_MODE_STRUCTURE == 4 && QR_MODE_ECI == 5 && QR_MODE_FNC1FIRST == 6 && QR_MODE_FNC1SECOND == 7,
               "QRencodeMode");
/* The levels run from least to most error correction, and callers may compare them or cast an
   integer to one, so the order matters as much as the names. */
_Static_assert(QR_ECLEVEL_L == 0 && QR_ECLEVEL_M == 1 && QR_ECLEVEL_Q == 2 && QR_ECLEVEL_H == 3, "QRecLevel");
/* Modes and levels cross the call boundary by value, so their size belongs to the binary
   interface. */
_Static_assert(sizeof(QRencodeMode) == sizeof(int) && sizeof(QRecLevel) == sizeof(int), "enum sizes");
_Static_assert(QRSPEC_VERSION_MAX == 40 && MQRSPEC_VERSION_MAX == 4, "version limits");
/* Callers read these fields directly, so offsets and total size must both match. The middle
   expression rounds two ints up to pointer alignment: with 4-byte ints and 8-byte pointers, (8 +
   7) / 8 * 8 = 8, which makes the whole struct 16 bytes. An extra field at the end would fail the
   size check. */
_Static_assert(offsetof(QRcode, version) == 0 && offsetof(QRcode, width) == sizeof(int) &&
                   offsetof(QRcode, data) == (2 * sizeof(int) + sizeof(void *) - 1) / sizeof(void *) * sizeof(void *) &&
                   sizeof(QRcode) == offsetof(QRcode, data) + sizeof(unsigned char *),
               "QRcode");
/* Programs walk the list through next themselves, so its place right after code is fixed, and
   nothing may follow it. */
_Static_assert(offsetof(QRcode_List, code) == 0 && offsetof(QRcode_List, next) == sizeof(QRcode *) &&
                   sizeof(QRcode_List) == 2 * sizeof(void *),
               "QRcode_List");

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
QRinput *(*const fNew)(void) = QRinput_new;
QRinput *(*const fNew2)(int, QRecLevel) = QRinput_new2;
QRinput *(*const fNewMQR)(int, QRecLevel) = QRinput_newMQR;
int (*const fAppend)(QRinput *, QRencodeMode, int, const unsigned char *) = QRinput_append;
int (*const fAppendECI)(QRinput *, unsigned int) = QRinput_appendECIheader;
int (*const fGetVersion)(QRinput *) = QRinput_getVersion;
int (*const fSetVersion)(QRinput *, int) = QRinput_setVersion;
QRecLevel (*const fGetLevel)(QRinput *) = QRinput_getErrorCorrectionLevel;
int (*const fSetLevel)(QRinput *, QRecLevel) = QRinput_setErrorCorrectionLevel;
int (*const fSetBoth)(QRinput *, int, QRecLevel) = QRinput_setVersionAndErrorCorrectionLevel;
void (*const fFree)(QRinput *) = QRinput_free;
int (*const fCheck)(QRencodeMode, int, const unsigned char *) = QRinput_check;
QRinput_Struct *(*const fStructNew)(void) = QRinput_Struct_new;
void (*const fStructParity)(QRinput_Struct *, unsigned char) = QRinput_Struct_setParity;
int (*const fStructAppend)(QRinput_Struct *, QRinput *) = QRinput_Struct_appendInput;
void (*const fStructFree)(QRinput_Struct *) = QRinput_Struct_free;
QRinput_Struct *(*const fSplit)(QRinput *) = QRinput_splitQRinputToStruct;
int (*const fHeaders)(QRinput_Struct *) = QRinput_Struct_insertStructuredAppendHeaders;
int (*const fFnc1First)(QRinput *) = QRinput_setFNC1First;
int (*const fFnc1Second)(QRinput *, unsigned char) = QRinput_setFNC1Second;
QRcode *(*const fEncodeInput)(QRinput *) = QRcode_encodeInput;
/* The two int parameters have one type, so this fixes their number and places but cannot tell one
   from the other. */
QRcode *(*const fString)(const char *, int, QRecLevel, QRencodeMode, int) = QRcode_encodeString;
QRcode *(*const fString8)(const char *, int, QRecLevel) = QRcode_encodeString8bit;
QRcode *(*const fStringMQR)(const char *, int, QRecLevel, QRencodeMode, int) = QRcode_encodeStringMQR;
QRcode *(*const fString8MQR)(const char *, int, QRecLevel) = QRcode_encodeString8bitMQR;
QRcode *(*const fData)(int, const unsigned char *, int, QRecLevel) = QRcode_encodeData;
QRcode *(*const fDataMQR)(int, const unsigned char *, int, QRecLevel) = QRcode_encodeDataMQR;
void (*const fCodeFree)(QRcode *) = QRcode_free;
QRcode_List *(*const fInputStructured)(QRinput_Struct *) = QRcode_encodeInputStructured;
QRcode_List *(*const fStringStructured)(const char *, int, QRecLevel, QRencodeMode, int) =
    QRcode_encodeStringStructured;
QRcode_List *(*const fString8Structured)(const char *, int, QRecLevel) = QRcode_encodeString8bitStructured;
QRcode_List *(*const fDataStructured)(int, const unsigned char *, int, QRecLevel) = QRcode_encodeDataStructured;
int (*const fListSize)(QRcode_List *) = QRcode_List_size;
void (*const fListFree)(QRcode_List *) = QRcode_List_free;
void (*const fApiVersion)(int *, int *, int *) = QRcode_APIVersion;
/* The result is plain char *; a const char * return would make the pointer types incompatible. */
char *(*const fApiVersionString)(void) = QRcode_APIVersionString;
void (*const fClearCache)(void) = QRcode_clearCache;
#pragma GCC diagnostic pop
