/* libqrencode 4's API, case by case: built against the distribution's
 * qrencode.h and linked with -lqrencode, run once on the distribution's
 * library and once on ours (LD_LIBRARY_PATH). Each case's outcome is
 * checked here against the header's documented meaning; every symbol is
 * printed for the test that reads them back and compares the two runs:
 *   library <path of the library the calls went to>
 *   symbol <case> <index> <version> <width> <module bytes in hex>
 *   failed <case> <errno name>
 * The exit status is the number of cases whose outcome was not expected.
 * Usage: api_cases distribution|ours */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <qrencode.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The order matters: RunCases tests call >= STRING_STRUCTURED to tell the lists the library
   allocated from the one-entry lists Run builds itself. A new call that gives a single symbol goes
   before STRING_STRUCTURED, one that gives a list goes after it. */
enum Call {
    STRING,             /* QRcode_encodeString */
    STRING_8BIT,        /* QRcode_encodeString8bit */
    DATA,               /* QRcode_encodeData (size bytes) */
    STRING_MQR,         /* QRcode_encodeStringMQR */
    STRING_8BIT_MQR,    /* QRcode_encodeString8bitMQR */
    DATA_MQR,           /* QRcode_encodeDataMQR */
    INPUT,              /* QRinput_new2 + the pieces + QRcode_encodeInput */
    INPUT_MQR,          /* QRinput_newMQR + the pieces + QRcode_encodeInput */
    STRING_STRUCTURED,  /* QRcode_encodeStringStructured */
    STRING_8BIT_STRUCTURED,
    DATA_STRUCTURED,
    SPLIT,              /* QRinput_splitQRinputToStruct + QRcode_encodeInputStructured */
    STRUCT_OF_INPUTS    /* one input per piece, insertStructuredAppendHeaders */
};

/* A piece of input: data in a mode; for QR_MODE_ECI size is the designator. */
struct Piece {
    /* QR_MODE_NUL ends the pieces early. With QR_MODE_ECI the data pointer is not read. */
    int mode;
    const char *data;
    /* Data with a NUL inside needs its size given, since strlen would stop at the NUL. */
    int size; /* 0: strlen(data) */
};

/* Which fields count depends on the call. The STRING calls other than 8BIT also pass hint and
   casesensitive, the DATA calls pass text with size, and INPUT, INPUT_MQR, SPLIT and
   STRUCT_OF_INPUTS take their data from pieces and leave text NULL. */
struct Case {
    const char *name;
    enum Call call;
    const char *text; /* the string, or the data of DATA calls */
    /* Passed on as it stands, with no strlen for 0 as a Piece has. That is how data_empty and
       data_negative hand the library sizes of 0 and -3. */
    int size;         /* DATA calls: bytes of text */
    /* 0 leaves the choice to the library. Structured append has no such choice:
       structured_version_0 expects EINVAL. */
    int version;
    int level;
    int hint;
    int casesensitive;
    /* Four pieces fill the array and need no END, as in mixed_pieces. The loops over it therefore
       stop at 4 as well as at QR_MODE_NUL. */
    struct Piece pieces[4];
    /* Read by MakeInput alone, so it has an effect only for INPUT, INPUT_MQR and SPLIT. */
    int fnc1; /* 1: setFNC1First, 2: setFNC1Second(appid) */
    /* Passed as an unsigned char, so it must stay within 0 to 255: 'a' + 100 is 197. */
    int appid;
    int expect; /* 0: a symbol, else the errno of the failure */
};

#define P8(s) {QR_MODE_8, s, 0}
#define PNUM(s) {QR_MODE_NUM, s, 0}
#define PAN(s) {QR_MODE_AN, s, 0}
#define PKANJI(s) {QR_MODE_KANJI, s, 0}
#define PECI(n) {QR_MODE_ECI, NULL, n}
/* Needed after fewer than four pieces. The elements left out of an initializer are zero, and mode
   0 is QR_MODE_NUM, not QR_MODE_NUL, so AddPieces would take the next one for a numeric piece with
   NULL data and fail. */
#define END {QR_MODE_NUL, NULL, 0}

/* Each is one byte longer than its text, and that last byte stays 0 to end the string. The table
   below holds only their addresses, so main can fill them later, as long as it does so before
   RunCases. */
static char digits7089[7090], digits7090[7091], bytes2953[2954], bytes2954[2955];

/* Names are printed between spaces and looked up in distributionFaults, so they must be unique and
   hold no space. The edge rows sit on a capacity limit: in 1-L, 41 digits take 4 + 10 + 137 = 151
   of 152 bits, while 42 take 154 and need version 2. Literals are split after some hex escapes
   because a following letter such as a, b or d would be read as part of the escape. */
static const struct Case cases[] = {
    /* Strings: auto version, minimum version, hints, case. */
    {"url", STRING, "https://example.com/kvadriks?q=1", 0, 0, QR_ECLEVEL_M, QR_MODE_8, 1, {END}, 0, 0, 0},
    {"mecard", STRING, "MECARD:N:Doe,John;TEL:+15551234567;EMAIL:john@example.com;;", 0, 0, QR_ECLEVEL_Q, QR_MODE_8,
     1, {END}, 0, 0, 0},
    {"digits_level_h", STRING, "01234567890123456789", 0, 0, QR_ECLEVEL_H, QR_MODE_8, 1, {END}, 0, 0, 0},
    {"minimum_version", STRING, "1234", 0, 7, QR_ECLEVEL_L, QR_MODE_8, 1, {END}, 0, 0, 0},
    {"version_grows", STRING, "The version given is a minimum: this needs more than version 1", 0, 1, QR_ECLEVEL_H,
     QR_MODE_8, 1, {END}, 0, 0, 0},
    {"kanji_hint", STRING, "\x93\x5f\xe4\xaa\x88\x9f", 0, 0, QR_ECLEVEL_L, QR_MODE_KANJI, 1, {END}, 0, 0, 0},
    {"kanji_as_bytes", STRING, "\x93\x5f\xe4\xaa\x88\x9f", 0, 0, QR_ECLEVEL_L, QR_MODE_8, 1, {END}, 0, 0, 0},
    {"utf8", STRING, "Hello, \xe4\xb8\x96\xe7\x95\x8c", 0, 0, QR_ECLEVEL_M, QR_MODE_8, 1, {END}, 0, 0, 0},
    {"case_folded", STRING, "hello world abc", 0, 0, QR_ECLEVEL_L, QR_MODE_8, 0, {END}, 0, 0, 0},
    {"case_folded_kanji", STRING, "\x82\x61" "ab\x82\x62x a\x81" "b", 0, 0, QR_ECLEVEL_L, QR_MODE_KANJI, 0, {END}, 0, 0,
     0}, /* a trail byte that looks like a letter stays */
    {"case_folded_bytes", STRING, "\x82\x61" "ab\x82\x62x", 0, 0, QR_ECLEVEL_L, QR_MODE_8, 0, {END}, 0, 0, 0},
    {"version_40", STRING, "a", 0, 40, QR_ECLEVEL_L, QR_MODE_8, 1, {END}, 0, 0, 0},
    {"digits_7089", STRING, digits7089, 0, 0, QR_ECLEVEL_L, QR_MODE_8, 1, {END}, 0, 0, 0},
    {"digits_7090", STRING, digits7090, 0, 0, QR_ECLEVEL_L, QR_MODE_8, 1, {END}, 0, 0, ERANGE},
    {"bytes_2953", STRING_8BIT, bytes2953, 0, 0, QR_ECLEVEL_L, 0, 1, {END}, 0, 0, 0},
    {"bytes_2954", STRING_8BIT, bytes2954, 0, 0, QR_ECLEVEL_L, 0, 1, {END}, 0, 0, ERANGE},
    {"bytes_2954_fixed_40", STRING_8BIT, bytes2954, 0, 40, QR_ECLEVEL_L, 0, 1, {END}, 0, 0, ERANGE},
    {"string_8bit", STRING_8BIT, "0123456789", 0, 0, QR_ECLEVEL_M, 0, 1, {END}, 0, 0, 0},
    /* Segmentation near a version's edge: never a larger symbol. */
    {"split_digits", STRING, "ab123456cd", 0, 0, QR_ECLEVEL_H, QR_MODE_8, 1, {END}, 0, 0, 0},
    {"digits_then_bytes", STRING, "1234567890123abcdef", 0, 0, QR_ECLEVEL_Q, QR_MODE_8, 1, {END}, 0, 0, 0},
    {"capitals_then_digits", STRING, "ABCDEFG12345678901234", 0, 0, QR_ECLEVEL_M, QR_MODE_8, 1, {END}, 0, 0, 0},
    {"edge_1l_digits", STRING, "12345678901234567890123456789012345678901", 0, 0, QR_ECLEVEL_L, QR_MODE_8, 1,
     {END}, 0, 0, 0},
    {"edge_1l_digits_over", STRING, "123456789012345678901234567890123456789012", 0, 0, QR_ECLEVEL_L, QR_MODE_8, 1,
     {END}, 0, 0, 0},
    {"edge_mixed", STRING, "Order 1234567890 of 2024-01-17: ACME WIDGETS, 42 crates", 0, 0, QR_ECLEVEL_M, QR_MODE_8,
     1, {END}, 0, 0, 0},
    {"kanji_and_digits", STRING, "\x93\xfa\x96\x7b 0123456789 \x8c\xea", 0, 0, QR_ECLEVEL_L, QR_MODE_KANJI, 1,
     {END}, 0, 0, 0},
    {"data_with_nul", DATA, "a\0b\0c", 5, 0, QR_ECLEVEL_L, 0, 1, {END}, 0, 0, 0},
    /* Bad arguments. */
    {"empty_string", STRING, "", 0, 0, QR_ECLEVEL_L, QR_MODE_8, 1, {END}, 0, 0, EINVAL},
    {"null_string", STRING, NULL, 0, 0, QR_ECLEVEL_L, QR_MODE_8, 1, {END}, 0, 0, EINVAL},
    {"version_41", STRING, "abc", 0, 41, QR_ECLEVEL_L, QR_MODE_8, 1, {END}, 0, 0, EINVAL},
    {"version_negative", STRING, "abc", 0, -1, QR_ECLEVEL_L, QR_MODE_8, 1, {END}, 0, 0, EINVAL},
    {"level_4", STRING, "abc", 0, 0, 4, QR_MODE_8, 1, {END}, 0, 0, EINVAL},
    {"hint_numeric", STRING, "123", 0, 0, QR_ECLEVEL_L, QR_MODE_NUM, 1, {END}, 0, 0, EINVAL},
    {"data_empty", DATA, "", 0, 0, QR_ECLEVEL_L, 0, 1, {END}, 0, 0, EINVAL},
    {"data_negative", DATA, "abc", -3, 0, QR_ECLEVEL_L, 0, 1, {END}, 0, 0, EINVAL},
    /* Inputs of pieces. */
    {"mixed_pieces", INPUT, NULL, 0, 0, QR_ECLEVEL_M, 0, 1,
     {PNUM("0123456789012"), PAN("ABC-DEF $%*+./:"), P8("lower case"), PKANJI("\x93\x5f\xe4\xaa")}, 0, 0, 0},
    {"input_min_version", INPUT, NULL, 0, 5, QR_ECLEVEL_L, 0, 1, {P8("abc"), END}, 0, 0, 0},
    {"input_grows", INPUT, NULL, 0, 1, QR_ECLEVEL_L, 0, 1, {P8("abcdefghijklmnopqrstuvwxyz"), END}, 0, 0, 0},
    {"input_empty", INPUT, NULL, 0, 0, QR_ECLEVEL_L, 0, 1, {END}, 0, 0, 0},
    {"eci_utf8", INPUT, NULL, 0, 0, QR_ECLEVEL_M, 0, 1, {PECI(26), P8("\xd0\x9a\xd0\xb2\xd0\xb0\xd0\xb4"), END}, 0, 0,
     0},
    {"eci_latin2", INPUT, NULL, 0, 0, QR_ECLEVEL_L, 0, 1, {PECI(4), P8("\xa3\xf3" "d" "\xbc"), END}, 0, 0, 0},
    {"fnc1_first", INPUT, NULL, 0, 0, QR_ECLEVEL_M, 0, 1, {PNUM("01095012345678903"), PAN("10ABC123"), END}, 1, 0, 0},
    {"fnc1_first_gs", INPUT, NULL, 0, 0, QR_ECLEVEL_M, 0, 1, {PNUM("0109501234567890"), PAN("10ABC%21XYZ"), END}, 1, 0,
     0},
    {"fnc1_second", INPUT, NULL, 0, 0, QR_ECLEVEL_L, 0, 1, {PAN("AB12345"), END}, 2, 37, 0},
    {"fnc1_second_letter", INPUT, NULL, 0, 0, QR_ECLEVEL_L, 0, 1, {P8("hello"), END}, 2, 'a' + 100, 0},
    /* Micro QR. */
    {"mqr_string", STRING_MQR, "12345", 0, 1, QR_ECLEVEL_L, QR_MODE_8, 1, {END}, 0, 0, 0},
    {"mqr_grows", STRING_MQR, "123456789012345678901234", 0, 1, QR_ECLEVEL_L, QR_MODE_8, 1, {END}, 0, 0, 0},
    {"mqr_auto", STRING_MQR, "HELLO", 0, 0, QR_ECLEVEL_M, QR_MODE_8, 1, {END}, 0, 0, 0},
    {"mqr_level_q", STRING_MQR, "1", 0, 1, QR_ECLEVEL_Q, QR_MODE_8, 1, {END}, 0, 0, 0},
    {"mqr_level_h", STRING_MQR, "1", 0, 4, QR_ECLEVEL_H, QR_MODE_8, 1, {END}, 0, 0, EINVAL},
    {"mqr_too_long", STRING_MQR, "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz", 0, 1, QR_ECLEVEL_L,
     QR_MODE_8, 1, {END}, 0, 0, ERANGE},
    {"mqr_8bit", STRING_8BIT_MQR, "abc", 0, 0, QR_ECLEVEL_L, 0, 1, {END}, 0, 0, 0},
    {"mqr_data", DATA_MQR, "a\0b", 3, 2, QR_ECLEVEL_M, 0, 1, {END}, 0, 0, 0},
    {"mqr_input", INPUT_MQR, NULL, 0, 3, QR_ECLEVEL_M, 0, 1, {PNUM("123"), PAN("AB"), END}, 0, 0, 0},
    {"mqr_input_fixed", INPUT_MQR, NULL, 0, 1, QR_ECLEVEL_L, 0, 1, {PNUM("12345678"), END}, 0, 0, ERANGE},
    {"mqr_input_bytes_m2", INPUT_MQR, NULL, 0, 2, QR_ECLEVEL_L, 0, 1, {P8("a"), END}, 0, 0, ERANGE},
    /* Structured append. */
    {"structured", STRING_STRUCTURED, "The quick brown fox jumps over the lazy dog, twice: the quick brown fox", 0, 2,
     QR_ECLEVEL_M, QR_MODE_8, 1, {END}, 0, 0, 0},
    {"structured_one", STRING_STRUCTURED, "hello", 0, 3, QR_ECLEVEL_L, QR_MODE_8, 1, {END}, 0, 0, 0},
    {"structured_8bit", STRING_8BIT_STRUCTURED, "0123456789ABCDEFGHIJ0123456789abcdefghij", 0, 1, QR_ECLEVEL_L, 0,
     1, {END}, 0, 0, 0},
    {"structured_data", DATA_STRUCTURED, "binary\0data\0over\0symbols\0of\0version\0one", 39, 1, QR_ECLEVEL_Q, 0, 1,
     {END}, 0, 0, 0},
    {"structured_version_0", STRING_STRUCTURED, "hello", 0, 0, QR_ECLEVEL_L, QR_MODE_8, 1, {END}, 0, 0, EINVAL},
    {"structured_too_many", STRING_STRUCTURED, bytes2953, 0, 1, QR_ECLEVEL_L, QR_MODE_8, 1, {END}, 0, 0, ERANGE},
    {"split", SPLIT, NULL, 0, 2, QR_ECLEVEL_L, 0, 1,
     {PNUM("31415926535897932384626433832795028841971693993751"), P8("and some text after the digits"), END}, 0, 0,
     0},
    {"structure_piece", INPUT, NULL, 0, 0, QR_ECLEVEL_L, 0, 1, {{QR_MODE_STRUCTURE, "\x05\x02\x4d", 3}, P8("hello"), END},
     0, 0, 0},
    {"struct_of_inputs", STRUCT_OF_INPUTS, NULL, 0, 0, QR_ECLEVEL_M, 0, 1,
     {P8("first part, "), P8("second part, "), P8("third part"), END}, 0, 0, 0},
};

/* Where libqrencode 4.1.1 itself fails: FNC1 in first position gives EINVAL
 * whatever the data. Ours encodes them. */
static const struct {
    /* Compared with the case names by strcmp. A case renamed only in the table above loses its
       entry here and falls back to its own expect. */
    const char *name;
    int error;
} distributionFaults[] = {{"fnc1_first", EINVAL}, {"fnc1_first_gs", EINVAL}};

/* Set once by main before any case runs, and only read after that. */
static int onDistribution; /* argv[1] "distribution": the library under test is libqrencode itself */

/* The faults replace a case's own expectation only on the distribution's library. For fnc1_first
   this gives EINVAL there and 0, a symbol, on ours. */
static int Expected(const struct Case *c) {
    if (onDistribution)
        for (size_t i = 0; i < sizeof distributionFaults / sizeof distributionFaults[0]; ++i)
            if (strcmp(distributionFaults[i].name, c->name) == 0) return distributionFaults[i].error;
    return c->expect;
}

/* Counts mismatches, not cases: one case can add several. It needs no lock because only the main
   thread calls Fail; the encoding threads count in threadFailures. */
static int failures;

/* Only records the mismatch and returns, so the checks after it still run and one run shows them
   all. */
static void Fail(const char *name, const char *what) {
    printf("mismatch %s %s\n", name, what);
    ++failures;
}

/* The names are part of the output that is compared between the two runs, so they stand in for the
   numbers, which differ between platforms. */
static const char *ErrnoName(int e) {
    switch (e) {
        case 0: return "none";
        case EINVAL: return "EINVAL";
        case ERANGE: return "ERANGE";
        case ENOMEM: return "ENOMEM";
        default: return "other";
    }
}

/* Prints width * width modules row by row, with no quiet zone. A version 1 symbol is 21 wide, so
   it gives 441 bytes and 882 hex digits. The whole byte is printed and not just the dark bit, so
   the two runs are compared on the library's other flag bits too. */
static void PrintSymbol(const char *name, int index, const QRcode *code) {
    printf("symbol %s %d %d %d ", name, index, code->version, code->width);
    for (int i = 0; i < code->width * code->width; ++i) printf("%02x", code->data[i]);
    printf("\n");
}

/* Stops at the first piece refused and returns -1. The pieces before it stay in the input, which
   still belongs to the caller. */
static int AddPieces(QRinput *input, const struct Piece *pieces, int n) {
    for (int i = 0; i < n && pieces[i].mode != QR_MODE_NUL; ++i) {
        /* Must come before the strlen below, which cannot take NULL. ECI pieces are let through
           because they have no data by design. */
        if (pieces[i].mode != QR_MODE_ECI && !pieces[i].data) return -1;
        const struct Piece *p = &pieces[i];
        int r = p->mode == QR_MODE_ECI
                    ? QRinput_appendECIheader(input, (unsigned)p->size)
                    : QRinput_append(input, p->mode, p->size ? p->size : (int)strlen(p->data),
                                     (const unsigned char *)p->data);
        if (r != 0) return -1;
    }
    return 0;
}

/* Gives an input the caller must free, or NULL if any step was refused, in which case the
   half-built input is freed here. */
static QRinput *MakeInput(const struct Case *c, int micro) {
    QRinput *input = micro ? QRinput_newMQR(c->version, c->level) : QRinput_new2(c->version, c->level);
    if (!input) return NULL;
    /* The || chain keeps the order: all pieces first, then the FNC1 setting, and nothing more
       after the first refusal. The 4 is the length of Case.pieces. */
    if (AddPieces(input, c->pieces, 4) != 0 || (c->fnc1 == 1 && QRinput_setFNC1First(input) != 0) ||
        (c->fnc1 == 2 && QRinput_setFNC1Second(input, (unsigned char)c->appid) != 0)) {
        QRinput_free(input);
        return NULL;
    }
    return input;
}

/* Runs a case; returns its list (one entry for single symbols) or NULL with errno. */
static QRcode_List *Run(const struct Case *c) {
    QRcode *code = NULL;
    QRcode_List *list = NULL;
    QRinput *input = NULL;
    int size = c->size;
    const unsigned char *data = (const unsigned char *)c->text;
    /* Successful calls need not reset errno, so without this a value left by an earlier case could
       pass for the outcome of this one. */
    errno = 0;
    switch (c->call) {
        case STRING: code = QRcode_encodeString(c->text, c->version, c->level, c->hint, c->casesensitive); break;
        case STRING_8BIT: code = QRcode_encodeString8bit(c->text, c->version, c->level); break;
        case DATA: code = QRcode_encodeData(size, data, c->version, c->level); break;
        case STRING_MQR: code = QRcode_encodeStringMQR(c->text, c->version, c->level, c->hint, c->casesensitive); break;
        case STRING_8BIT_MQR: code = QRcode_encodeString8bitMQR(c->text, c->version, c->level); break;
        case DATA_MQR: code = QRcode_encodeDataMQR(size, data, c->version, c->level); break;
        case INPUT:
        case INPUT_MQR:
            input = MakeInput(c, c->call == INPUT_MQR);
            /* The refusal itself is the outcome here: RunCases reads errno just as it does after a
               failed encode. */
            if (!input) return NULL;
            code = QRcode_encodeInput(input);
            break;
        /* The structured calls already return a list, so they leave here and skip the wrapping at
           the end. */
        case STRING_STRUCTURED:
            return QRcode_encodeStringStructured(c->text, c->version, c->level, c->hint, c->casesensitive);
        case STRING_8BIT_STRUCTURED: return QRcode_encodeString8bitStructured(c->text, c->version, c->level);
        case DATA_STRUCTURED: return QRcode_encodeDataStructured(size, data, c->version, c->level);
        /* Splitting does not take over the input, so both the input and the structure made from it
           are freed here. */
        case SPLIT: {
            input = MakeInput(c, 0);
            if (!input) return NULL;
            QRinput_Struct *s = QRinput_splitQRinputToStruct(input);
            if (s) list = QRcode_encodeInputStructured(s);
            /* Saved because the frees that follow may change errno, and RunCases reads it when the
               list is NULL. */
            int e = errno;
            QRinput_Struct_free(s);
            QRinput_free(input);
            errno = e;
            return list;
        }
        case STRUCT_OF_INPUTS: {
            QRinput_Struct *s = QRinput_Struct_new();
            for (int i = 0; i < 4 && c->pieces[i].mode != QR_MODE_NUL; ++i) {
                QRinput *part = QRinput_new2(c->version, c->level);
                /* A count of 1 puts just this piece into this part, so three pieces give three
                   inputs and so three symbols. */
                AddPieces(part, &c->pieces[i], 1);
                /* The call returns how many inputs the structure now holds, so the first part must
                   give 1, the second 2. The structure owns the part from here on, which is why
                   only the structure is freed below. */
                if (QRinput_Struct_appendInput(s, part) != i + 1) Fail(c->name, "appendInput count");
            }
            /* Has to follow the last append: each header carries the number of symbols and a
               parity taken over the data of all parts. */
            if (QRinput_Struct_insertStructuredAppendHeaders(s) != 0) Fail(c->name, "insertStructuredAppendHeaders");
            list = QRcode_encodeInputStructured(s);
            int e = errno;
            QRinput_Struct_free(s);
            errno = e;
            return list;
        }
    }
    /* Kept over QRinput_free for the same reason as in the SPLIT case. For the string and data
       calls input is still NULL here. */
    int e = errno;
    QRinput_free(input);
    if (!code) {
        errno = e;
        return NULL;
    }
    /* Wraps the single symbol so that RunCases can walk every result the same way. The entry comes
       from this program's malloc, so RunCases releases it with free and the symbol with
       QRcode_free. */
    list = malloc(sizeof *list);
    list->code = code;
    list->next = NULL;
    return list;
}

/* Prints one failed line or the symbol lines for each case, whether or not the outcome was
   expected, so the two runs can be compared even where a mismatch is reported. */
static void RunCases(void) {
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const struct Case *c = &cases[i];
        QRcode_List *list = Run(c);
        if (!list) {
            int e = errno;
            printf("failed %s %s\n", c->name, ErrnoName(e));
            /* The mismatch line names the errno that came, not the one wanted. */
            if (e != Expected(c)) Fail(c->name, ErrnoName(e));
            continue;
        }
        /* The symbol is still printed and freed below after this mismatch. */
        if (Expected(c) != 0) Fail(c->name, "a symbol");
        int index = 0;
        for (QRcode_List *entry = list; entry; entry = entry->next) PrintSymbol(c->name, index++, entry->code);
        /* Compares the library's count with the number of entries just walked. For a single symbol
           it runs on the list built in Run and must give 1. */
        if (QRcode_List_size(list) != index) Fail(c->name, "QRcode_List_size");
        /* Relies on the order of enum Call. Lists from the library go back to it whole; the
           wrapped ones are taken apart here. */
        if (c->call >= STRING_STRUCTURED) {
            QRcode_List_free(list);
        } else {
            QRcode_free(list->code);
            free(list);
        }
    }
}

/* Evaluates expr once, into got_, because many of the calls checked change the input they are
   given. The text of expr goes into the mismatch line, and do/while lets the macro stand as one
   statement. */
#define EXPECT_INT(name, expr, want)                        \
    do {                                                    \
        errno = 0;                                          \
        long long got_ = (long long)(expr);                 \
        if (got_ != (long long)(want)) Fail(name, #expr);   \
    } while (0)
#define EXPECT_ERRNO(name, expr, want)                      \
    do {                                                    \
        errno = 0;                                          \
        if ((expr) != 0 || errno != (want)) Fail(name, #expr); \
    } while (0)

/* The calls that give numbers and settings, not symbols. */
static void RunSettings(void) {
    const unsigned char *u = (const unsigned char *)"";
    EXPECT_INT("check_num", QRinput_check(QR_MODE_NUM, 3, (const unsigned char *)"123"), 0);
    EXPECT_INT("check_num_letter", QRinput_check(QR_MODE_NUM, 3, (const unsigned char *)"12a"), -1);
    EXPECT_INT("check_an", QRinput_check(QR_MODE_AN, 4, (const unsigned char *)"A $:"), 0);
    EXPECT_INT("check_an_lower", QRinput_check(QR_MODE_AN, 1, (const unsigned char *)"a"), -1);
    EXPECT_INT("check_8_empty", QRinput_check(QR_MODE_8, 0, u), -1);
    /* 0x8140 is the first code of the lower range and 0xEBBF the last of the upper one. The later
       checks take 0xEBC0, one past the end, and 0xA040, which lies between the ranges. */
    EXPECT_INT("check_kanji", QRinput_check(QR_MODE_KANJI, 4, (const unsigned char *)"\x81\x40\xeb\xbf"), 0);
    EXPECT_INT("check_kanji_odd", QRinput_check(QR_MODE_KANJI, 1, (const unsigned char *)"\x88"), -1);
    EXPECT_INT("check_kanji_past", QRinput_check(QR_MODE_KANJI, 2, (const unsigned char *)"\xeb\xc0"), -1);
    EXPECT_INT("check_kanji_gap", QRinput_check(QR_MODE_KANJI, 2, (const unsigned char *)"\xa0\x40"), -1);
    EXPECT_INT("check_fnc1second", QRinput_check(QR_MODE_FNC1SECOND, 1, (const unsigned char *)"a"), 0);
    EXPECT_INT("check_fnc1second_2", QRinput_check(QR_MODE_FNC1SECOND, 2, (const unsigned char *)"ab"), -1);
    EXPECT_INT("check_nul", QRinput_check(QR_MODE_NUL, 1, (const unsigned char *)"a"), -1);
    /* Every byte alone, and every pair for Kanji, against the documented
     * sets: digits; digits, capitals and " $%*+-./:"; the two code ranges. */
    for (int b = 0; b < 256; ++b) {
        const unsigned char one = (unsigned char)b;
        const int digit = b >= '0' && b <= '9';
        /* strchr also finds the terminating NUL, so without the test for 0 the zero byte would
           count as alphanumeric. */
        const int alnum = digit || (b >= 'A' && b <= 'Z') || (b != 0 && strchr(" $%*+-./:", b) != NULL);
        EXPECT_INT("check_num_every_byte", QRinput_check(QR_MODE_NUM, 1, &one), digit ? 0 : -1);
        EXPECT_INT("check_an_every_byte", QRinput_check(QR_MODE_AN, 1, &one), alnum ? 0 : -1);
        for (int t = 0; t < 256; ++t) {
            const unsigned char pair[2] = {one, (unsigned char)t};
            const int code = b << 8 | t;
            /* The ranges apply to the two bytes as one number, with no separate rule for the trail
               byte: 0x813F is refused, 0x8140 accepted, and so is 0x8200, although its trail byte
               is 0. */
            const int kanji = (code >= 0x8140 && code <= 0x9FFC) || (code >= 0xE040 && code <= 0xEBBF);
            EXPECT_INT("check_kanji_every_pair", QRinput_check(QR_MODE_KANJI, 2, pair), kanji ? 0 : -1);
        }
    }

    /* One input serves all the checks down to its free, so their order matters: each getter
       expects what the last accepted setter left. */
    QRinput *input = QRinput_new();
    EXPECT_INT("new_version", QRinput_getVersion(input), 0);
    EXPECT_INT("new_level", QRinput_getErrorCorrectionLevel(input), QR_ECLEVEL_L);
    EXPECT_INT("set_version", QRinput_setVersion(input, 12), 0);
    EXPECT_INT("get_version", QRinput_getVersion(input), 12);
    EXPECT_INT("set_version_41", QRinput_setVersion(input, 41), -1);
    EXPECT_INT("set_version_negative", QRinput_setVersion(input, -1), -1);
    /* The two refused versions before this must have left the 12 in place. */
    EXPECT_INT("kept_version", QRinput_getVersion(input), 12);
    EXPECT_INT("set_level", QRinput_setErrorCorrectionLevel(input, QR_ECLEVEL_Q), 0);
    EXPECT_INT("get_level", QRinput_getErrorCorrectionLevel(input), QR_ECLEVEL_Q);
    EXPECT_INT("set_level_4", QRinput_setErrorCorrectionLevel(input, 4), -1);
    EXPECT_INT("set_both", QRinput_setVersionAndErrorCorrectionLevel(input, 3, QR_ECLEVEL_H), 0);
    EXPECT_INT("both_version", QRinput_getVersion(input), 3);
    EXPECT_INT("append_num_letter", QRinput_append(input, QR_MODE_NUM, 3, (const unsigned char *)"12a"), -1);
    errno = 0;
    /* Written out because both the -1 and the errno count, which EXPECT_INT does not check.
       Clearing errno first keeps an EINVAL from an earlier call from passing. */
    if (QRinput_append(input, QR_MODE_AN, 1, (const unsigned char *)"a") != -1 || errno != EINVAL)
        Fail("append_an_lower", "EINVAL");
    errno = 0;
    if (QRinput_append(input, QR_MODE_8, -1, (const unsigned char *)"a") != -1 || errno != EINVAL)
        Fail("append_negative", "EINVAL");
    errno = 0;
    /* One past the largest designator, 999999, which the next check expects to be accepted. */
    if (QRinput_appendECIheader(input, 1000000) != -1 || errno != EINVAL) Fail("eci_1000000", "EINVAL");
    EXPECT_INT("eci_999999", QRinput_appendECIheader(input, 999999), 0);
    EXPECT_INT("fnc1_first", QRinput_setFNC1First(input), 0);
    QRinput_free(input);

    errno = 0;
    if (QRinput_new2(41, QR_ECLEVEL_L) != NULL || errno != EINVAL) Fail("new2_41", "EINVAL");
    errno = 0;
    if (QRinput_new2(0, 4) != NULL || errno != EINVAL) Fail("new2_level_4", "EINVAL");
    /* Pairs of version and level, with levels 0 to 3 for L, M, Q, H. Versions 0 and 5 lie outside
       M1 to M4; the others are levels those versions do not have: M1 with M, M2 with Q, M4 with H. */
    static const int badMicro[][2] = {{0, 0}, {5, 0}, {1, 1}, {2, 2}, {4, 3}};
    for (size_t i = 0; i < sizeof badMicro / sizeof badMicro[0]; ++i) {
        errno = 0;
        if (QRinput_newMQR(badMicro[i][0], badMicro[i][1]) != NULL || errno != EINVAL) Fail("newMQR_bad", "EINVAL");
    }
    QRinput *micro = QRinput_newMQR(2, QR_ECLEVEL_L);
    /* For Micro QR the version and level are accepted only as a pair, so the two single setters
       must fail even though M3 with M, set together two lines down, is valid. */
    EXPECT_INT("mqr_set_version", QRinput_setVersion(micro, 3), -1);
    EXPECT_INT("mqr_set_level", QRinput_setErrorCorrectionLevel(micro, QR_ECLEVEL_M), -1);
    EXPECT_INT("mqr_set_both", QRinput_setVersionAndErrorCorrectionLevel(micro, 3, QR_ECLEVEL_M), 0);
    EXPECT_INT("mqr_both_version", QRinput_getVersion(micro), 3);
    EXPECT_INT("mqr_both_level", QRinput_getErrorCorrectionLevel(micro), QR_ECLEVEL_M);
    EXPECT_INT("mqr_set_both_0", QRinput_setVersionAndErrorCorrectionLevel(micro, 0, QR_ECLEVEL_M), -1);
    EXPECT_INT("mqr_set_both_m1_m", QRinput_setVersionAndErrorCorrectionLevel(micro, 1, QR_ECLEVEL_M), -1);
    EXPECT_INT("mqr_fnc1", QRinput_setFNC1First(micro), -1);
    EXPECT_INT("mqr_fnc1_second", QRinput_setFNC1Second(micro, 37), -1);
    QRinput_Struct *s = QRinput_Struct_new();
    errno = 0;
    /* A refused input is not taken over by the structure, so micro can still be used for the split
       check and is freed here. */
    if (QRinput_Struct_appendInput(s, micro) != -1 || errno != EINVAL) Fail("struct_mqr", "EINVAL");
    errno = 0;
    if (QRinput_splitQRinputToStruct(micro) != NULL || errno != EINVAL) Fail("split_mqr", "EINVAL");
    QRinput_free(micro);
    /* The count of 1 also shows that the refused Micro input was not added. The new input has no
       other owner and goes with the structure. */
    EXPECT_INT("struct_append", QRinput_Struct_appendInput(s, QRinput_new2(1, QR_ECLEVEL_L)), 1);
    QRinput_Struct_setParity(s, 0x5a);
    QRinput_Struct_free(s);
    EXPECT_INT("list_size_null", QRcode_List_size(NULL), 0);

    int major = 0, minor = 0, micro_version = 0;
    QRcode_APIVersion(&major, &minor, &micro_version);
    /* Pins the major version and accepts 4.1 and up. The string must then agree with the three
       numbers, such as "4.1.1" for 4, 1, 1. */
    if (major != 4 || minor < 1) Fail("api_version", "4.1 or later");
    char expected[32];
    snprintf(expected, sizeof expected, "%d.%d.%d", major, minor, micro_version);
    if (strcmp(QRcode_APIVersionString(), expected) != 0) Fail("api_version_string", expected);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    QRcode_clearCache(); /* deprecated, still exported */
#pragma GCC diagnostic pop
}

/* Encodes from several threads at once: each symbol as one thread alone makes it. */
#define THREADS 4
/* Each text leads to different modes: bytes, digits, a mixture, and Kanji through the hint. Their
   number, 4, is repeated in the two arrays below and in the loops, apart from THREADS, so a new
   text means changing all of them. */
static const char *const threadTexts[] = {"https://example.com/threads", "0123456789012345678901234567890",
                                          "MIXED Text 123 with bytes \x01\x02", "\x93\xfa\x96\x7b\x8c\xea"};
/* Filled before the first thread starts and only read while threads run, so no lock is needed. */
static unsigned char *threadExpected[4];
static int threadWidth[4];
/* One counter per thread, so no two threads write to the same one. */
static int threadFailures[THREADS];

/* Goes through the four texts in turn, 50 times each in 200 rounds. Every thread starts with the
   same text, which makes it likely that equal work overlaps. */
static void *EncodeMany(void *arg) {
    int *failed = arg;
    for (int round = 0; round < 200; ++round) {
        const int t = round % 4;
        QRcode *code = QRcode_encodeString(threadTexts[t], 0, QR_ECLEVEL_M, QR_MODE_KANJI, 1);
        /* The order of the tests matters: a missing symbol is caught before it is read, and equal
           widths make sure memcmp stays within the expected copy. */
        if (!code || code->width != threadWidth[t] ||
            memcmp(code->data, threadExpected[t], (size_t)(code->width * code->width)) != 0)
            ++*failed;
        QRcode_free(code);
    }
    return NULL;
}

static void RunThreads(void) {
    /* Uses the same arguments as EncodeMany, since any difference would make the comparison fail.
       The modules are copied so the symbol itself can be freed. */
    for (int t = 0; t < 4; ++t) {
        QRcode *code = QRcode_encodeString(threadTexts[t], 0, QR_ECLEVEL_M, QR_MODE_KANJI, 1);
        threadWidth[t] = code->width;
        threadExpected[t] = malloc((size_t)(code->width * code->width));
        memcpy(threadExpected[t], code->data, (size_t)(code->width * code->width));
        QRcode_free(code);
    }
    pthread_t threads[THREADS];
    for (int i = 0; i < THREADS; ++i) pthread_create(&threads[i], NULL, EncodeMany, &threadFailures[i]);
    for (int i = 0; i < THREADS; ++i) {
        /* After the join the thread's counter is final and can be read here, and Fail runs on the
           main thread only. */
        pthread_join(threads[i], NULL);
        if (threadFailures[i] != 0) Fail("threads", "a symbol unlike the one of a thread alone");
    }
    /* Only after all joins, because any thread may compare with any of the four copies. */
    for (int t = 0; t < 4; ++t) free(threadExpected[t]);
}

int main(int argc, char **argv) {
    onDistribution = argc > 1 && strcmp(argv[1], "distribution") == 0;
    memset(digits7089, 0, sizeof digits7089);
    /* The digits run 0 to 9 over and over, ending in 8 at index 7088. The longer buffer takes the
       same digits and adds one, so the two cases differ only in going past the limit. */
    for (int i = 0; i < 7089; ++i) digits7089[i] = (char)('0' + i % 10);
    memcpy(digits7090, digits7089, 7089);
    digits7090[7089] = '7';
    memset(bytes2953, 'a', 2953);
    memset(bytes2954, 'a', 2954);

    Dl_info info;
    /* Asks the loader which file the function's address belongs to, so the output shows whether
       LD_LIBRARY_PATH really chose the library meant for this run. If it cannot tell, the line is
       left out. */
    if (dladdr((void *)&QRcode_encodeString, &info) && info.dli_fname) printf("library %s\n", info.dli_fname);
    RunSettings();
    RunCases();
    RunThreads();
    /* An exit status keeps only eight bits, so 256 mismatches would look like success. 125 also
       stays below the values from 126 up that shells use for their own errors. */
    return failures > 125 ? 125 : failures;
}
