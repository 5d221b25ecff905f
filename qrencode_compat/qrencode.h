/* The C interface of libqrencode 4.1 (soname libqrencode.so.4), implemented
 * on the Kvadriks encoder: the same types, layouts, constants and calls, so
 * that a program built against libqrencode runs on this library unchanged.
 *
 * Conventions of every call:
 * - A call that makes an object returns NULL on failure and sets errno:
 *   EINVAL for a bad argument, ERANGE for data too large for any allowed
 *   symbol, ENOMEM when memory runs out. A call that returns int gives 0 (or
 *   a count) on success and -1 on failure, with errno set the same way.
 * - Versions: 1-40 for QR Code, 1-4 for Micro QR (M1-M4). Where a call takes
 *   a version, 0 means the smallest that holds the data (where the call
 *   allows it) and any other value is the smallest version to use.
 * - Objects are the caller's to free with their own free call. No call keeps
 *   state between calls: any call may run in any thread at the same time as
 *   another, as long as no object is used by two threads at once.
 */
#ifndef QRENCODE_H
#define QRENCODE_H

#if defined(__cplusplus)
extern "C" {
#endif

/* The mode of a piece of input. */
typedef enum {
    QR_MODE_NUL = -1,   /* end of the list; not a mode to append */
    QR_MODE_NUM = 0,    /* digits 0-9 */
    QR_MODE_AN,         /* digits, A-Z, space and $ % * + - . / : */
    QR_MODE_8,          /* any bytes */
    QR_MODE_KANJI,      /* Shift JIS double-byte characters */
    QR_MODE_STRUCTURE,  /* a structured append header (made by the library) */
    QR_MODE_ECI,        /* an ECI designator */
    QR_MODE_FNC1FIRST,  /* FNC1 in first position (set with QRinput_setFNC1First) */
    QR_MODE_FNC1SECOND  /* FNC1 in second position (QRinput_setFNC1Second) */
} QRencodeMode;

/* The error-correction level, from least to most redundancy. */
typedef enum {
    QR_ECLEVEL_L = 0,
    QR_ECLEVEL_M,
    QR_ECLEVEL_Q,
    QR_ECLEVEL_H
} QRecLevel;

/* The largest QR Code and Micro QR versions. */
#define QRSPEC_VERSION_MAX 40
#define MQRSPEC_VERSION_MAX 4

/* ---- Input ------------------------------------------------------------- */

/* The data of one symbol as a list of pieces, each with its mode, together
 * with the version and level to encode it at. Opaque. */
typedef struct _QRinput QRinput;

/* A new empty input: version 0 (the smallest), level L. */
extern QRinput *QRinput_new(void);
/* A new empty input at a version (0-40) and level; EINVAL out of range. */
extern QRinput *QRinput_new2(int version, QRecLevel level);
/* A new empty Micro QR input; version 1-4 is required, and the level must
 * exist at that version (M1: L only; M2, M3: L, M; M4: L, M, Q). */
extern QRinput *QRinput_newMQR(int version, QRecLevel level);
/* Appends a copy of size bytes of data in the given mode; EINVAL when the
 * bytes cannot be written in that mode (see QRinput_check). */
extern int QRinput_append(QRinput *input, QRencodeMode mode, int size, const unsigned char *data);
/* Appends an ECI designator (0-999999) that applies to the data after it. */
extern int QRinput_appendECIheader(QRinput *input, unsigned int ecinum);
/* The version of an input (0: the smallest). */
extern int QRinput_getVersion(QRinput *input);
/* Sets the version of a QR Code input (0-40); -1 for Micro QR or out of range. */
extern int QRinput_setVersion(QRinput *input, int version);
/* The level of an input. */
extern QRecLevel QRinput_getErrorCorrectionLevel(QRinput *input);
/* Sets the level of a QR Code input; -1 for Micro QR or out of range. */
extern int QRinput_setErrorCorrectionLevel(QRinput *input, QRecLevel level);
/* Sets both at once; the way to change a Micro QR input (version 1-4). */
extern int QRinput_setVersionAndErrorCorrectionLevel(QRinput *input, int version, QRecLevel level);
/* Frees the input and all its pieces. NULL is allowed. */
extern void QRinput_free(QRinput *input);
/* Whether size bytes of data can be appended in mode: 0 yes, -1 no. */
extern int QRinput_check(QRencodeMode mode, int size, const unsigned char *data);

/* Several inputs that become one structured append sequence. Opaque. */
typedef struct _QRinput_Struct QRinput_Struct;

/* A new empty set. */
extern QRinput_Struct *QRinput_Struct_new(void);
/* Sets the parity byte the headers carry (normally the XOR of all data). */
extern void QRinput_Struct_setParity(QRinput_Struct *s, unsigned char parity);
/* Moves an input into the set, which then owns it; returns the number of
 * inputs. A Micro QR input is refused (EINVAL). Never append one twice. */
extern int QRinput_Struct_appendInput(QRinput_Struct *s, QRinput *input);
/* Frees the set and every input in it. NULL is allowed. */
extern void QRinput_Struct_free(QRinput_Struct *s);
/* Cuts an input with a version (1-40) into as many inputs of that version
 * and level as its data needs, with parity and headers set. EINVAL for
 * Micro QR or version 0, ERANGE when more than 16 symbols would be needed. */
extern QRinput_Struct *QRinput_splitQRinputToStruct(QRinput *input);
/* Gives each input of the set its structured append header (index, count
 * and the parity, computed from the data unless set). Call it once. */
extern int QRinput_Struct_insertStructuredAppendHeaders(QRinput_Struct *s);
/* Marks the input as FNC1 in first position (GS1); -1 for Micro QR. */
extern int QRinput_setFNC1First(QRinput *input);
/* Marks the input as FNC1 in second position with the application
 * indicator byte written after it; -1 for Micro QR. */
extern int QRinput_setFNC1Second(QRinput *input, unsigned char appid);

/* ---- Symbols ----------------------------------------------------------- */

/* A finished symbol: width x width bytes, row after row from the top left.
 * In each byte bit 0 is set for a dark module; the others tell what the
 * module is:
 *   bit 1  error-correction codeword (clear: data codeword) in the data area
 *   bit 2  format information
 *   bit 3  version information
 *   bit 4  timing pattern
 *   bit 5  alignment pattern
 *   bit 6  finder pattern or separator
 *   bit 7  any module outside the data area (also the dark module) */
typedef struct {
    int version;          /* 1-40, or 1-4 for Micro QR */
    int width;            /* modules per side */
    unsigned char *data;  /* width * width module bytes */
} QRcode;

/* A NULL-terminated list of symbols, the parts of a structured append. */
typedef struct _QRcode_List {
    QRcode *code;
    struct _QRcode_List *next;
} QRcode_List;

/* Encodes an input at its version and level (the version grows when the
 * data needs it); the input is not changed and may be encoded again. */
extern QRcode *QRcode_encodeInput(QRinput *input);
/* Encodes a NUL-terminated string, choosing the modes. hint QR_MODE_KANJI
 * writes Shift JIS characters in Kanji mode, QR_MODE_8 writes them (and
 * UTF-8) as bytes; any other hint is EINVAL. casesensitive 0 encodes
 * lower-case letters as upper-case ones. */
extern QRcode *QRcode_encodeString(const char *string, int version, QRecLevel level, QRencodeMode hint, int casesensitive);
/* Encodes the whole string in 8-bit mode. */
extern QRcode *QRcode_encodeString8bit(const char *string, int version, QRecLevel level);
/* The Micro QR forms of the two above; version 0 chooses the smallest. */
extern QRcode *QRcode_encodeStringMQR(const char *string, int version, QRecLevel level, QRencodeMode hint, int casesensitive);
extern QRcode *QRcode_encodeString8bitMQR(const char *string, int version, QRecLevel level);
/* Encodes size bytes (NUL allowed) in 8-bit mode, and its Micro QR form. */
extern QRcode *QRcode_encodeData(int size, const unsigned char *data, int version, QRecLevel level);
extern QRcode *QRcode_encodeDataMQR(int size, const unsigned char *data, int version, QRecLevel level);
/* Frees a symbol. NULL is allowed. */
extern void QRcode_free(QRcode *qrcode);

/* Encodes every input of a set, one symbol each, in the set's order. */
extern QRcode_List *QRcode_encodeInputStructured(QRinput_Struct *s);
/* Cuts a string over symbols of one version (1-40, required) and encodes
 * them as a structured append sequence; arguments as QRcode_encodeString. */
extern QRcode_List *QRcode_encodeStringStructured(const char *string, int version, QRecLevel level, QRencodeMode hint, int casesensitive);
extern QRcode_List *QRcode_encodeString8bitStructured(const char *string, int version, QRecLevel level);
extern QRcode_List *QRcode_encodeDataStructured(int size, const unsigned char *data, int version, QRecLevel level);
/* The number of symbols in a list (0 for NULL). */
extern int QRcode_List_size(QRcode_List *qrlist);
/* Frees a list and its symbols. NULL is allowed. */
extern void QRcode_List_free(QRcode_List *qrlist);

/* ---- The library ------------------------------------------------------- */

/* The version of the interface this library implements: 4.1.1. */
extern void QRcode_APIVersion(int *major_version, int *minor_version, int *micro_version);
/* The same as a string owned by the library ("4.1.1"). */
extern char *QRcode_APIVersionString(void);
/* Does nothing: this library keeps no cache. */
#if defined(__GNUC__)
extern void QRcode_clearCache(void) __attribute__((deprecated));
#else
extern void QRcode_clearCache(void);
#endif

#if defined(__cplusplus)
}
#endif

#endif /* QRENCODE_H */
