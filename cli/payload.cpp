#include "cli/payload.h"

#include <cctype>
#include <cstdlib>
#include <string_view>

namespace cli {

namespace {

// Each character of special preceded by a backslash.
std::string Escape(std::string_view value, std::string_view special) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (special.find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

bool HasLineBreak(std::string_view value) { return value.find_first_of("\r\n") != std::string_view::npos; }

bool Refuse(std::string& error, std::string message) {
    error = std::move(message);
    return false;
}

bool Upper(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// The Wi-Fi network format readers take from phone cameras: fields T, S, P,
// H, each ended by ";", with \ ; , : and " escaped.
bool Wifi(const PayloadFields& f, std::string& text, std::string& error) {
    if (f.ssid.empty()) return Refuse(error, "--wifi needs --ssid NAME");
    std::string security = f.security;
    if (security.empty()) security = f.password.empty() ? "nopass" : "WPA";
    if (Upper(security, "WPA")) security = "WPA";
    else if (Upper(security, "WEP")) security = "WEP";
    else if (Upper(security, "nopass")) security = "nopass";
    else return Refuse(error, "bad --security \"" + f.security + "\": use WPA, WEP or nopass");
    if (security == "nopass" && !f.password.empty())
        return Refuse(error, "a network without security (nopass) has no --password");
    if (security != "nopass" && f.password.empty()) return Refuse(error, security + " needs --password");
    const std::string_view special = "\\;,:\"";
    text = "WIFI:T:" + security + ";S:" + Escape(f.ssid, special) + ";";
    if (!f.password.empty()) text += "P:" + Escape(f.password, special) + ";";
    if (f.hidden) text += "H:true;";
    text += ";";
    return true;
}

// The DoCoMo contact card, fields in the order of the phone app's template;
// \ ; , and : escaped. One line: a line break has no escape in it.
bool Mecard(const PayloadFields& f, std::string& text, std::string& error) {
    if (f.name.empty()) return Refuse(error, "--mecard needs --name");
    const struct {
        const char* key;
        const std::string& value;
    } fields[] = {{"N", f.name},      {"SOUND", f.reading}, {"TEL", f.phone}, {"EMAIL", f.email},
                  {"ADR", f.address}, {"URL", f.url},       {"NOTE", f.note}};
    text = "MECARD:";
    for (const auto& field : fields) {
        if (field.value.empty()) continue;
        if (HasLineBreak(field.value))
            return Refuse(error, std::string("a MECARD field is one line (") + field.key +
                                     " has a line break); --vcard keeps line breaks");
        text += std::string(field.key) + ":" + Escape(field.value, "\\;,:") + ";";
    }
    text += ";";
    return true;
}

// A vCard 3.0 text value: \ ; , escaped, a line break as \n.
std::string VcardText(std::string_view value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') continue;  // CR LF is one break
        if (c == '\r' || c == '\n') {
            out += "\\n";
        } else {
            if (c == '\\' || c == ';' || c == ',') out += '\\';
            out += c;
        }
    }
    return out;
}

// A content line folded after 75 octets, never inside a UTF-8 character;
// each continuation starts with a space.
std::string Fold(const std::string& line) {
    std::string out;
    size_t width = 0;
    for (size_t i = 0; i < line.size();) {
        // The whole character must fit: one of three bytes at 74 folds first.
        size_t length = 1;
        while (i + length < line.size() && (static_cast<unsigned char>(line[i + length]) & 0xC0) == 0x80) ++length;
        if (width + length > 75) {
            out += "\r\n ";
            width = 1;
        }
        out.append(line, i, length);
        width += length;
        i += length;
    }
    return out + "\r\n";
}

bool Vcard(const PayloadFields& f, std::string& text, std::string& error) {
    if (f.name.empty()) return Refuse(error, "--vcard needs --name");
    if (HasLineBreak(f.phone) || HasLineBreak(f.url)) return Refuse(error, "--phone and --url are one line");
    text = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    text += Fold("N:" + VcardText(f.name) + ";;;;");
    text += Fold("FN:" + VcardText(f.name));
    if (!f.reading.empty()) text += Fold("SORT-STRING:" + VcardText(f.reading));
    if (!f.phone.empty()) text += Fold("TEL:" + f.phone);  // a number, not text: no escapes
    if (!f.email.empty()) text += Fold("EMAIL:" + VcardText(f.email));
    if (!f.address.empty()) text += Fold("ADR:;;" + VcardText(f.address) + ";;;;");
    if (!f.url.empty()) text += Fold("URL:" + f.url);  // a URI, not text
    if (!f.note.empty()) text += Fold("NOTE:" + VcardText(f.note));
    text += "END:VCARD\r\n";
    return true;
}

// A decimal number of degrees or metres within [low, high], as RFC 5870
// writes it: an optional "-", digits, and digits after a point if any.
bool Coordinate(std::string_view text, double low, double high) {
    if (text.empty() || text.size() > 32) return false;
    size_t i = text[0] == '-' ? 1 : 0;
    size_t before = 0, after = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(text[i]))) ++(point ? after : before);
        else if (text[i] == '.' && !point) point = true;
        else return false;
    }
    if (before == 0 || (point && after == 0)) return false;
    const double value = std::strtod(std::string(text).c_str(), nullptr);
    return value >= low && value <= high;
}

// geo: URI (RFC 5870): latitude, longitude and an optional altitude.
bool Geo(const PayloadFields& f, std::string& text, std::string& error) {
    std::string_view parts[4];
    size_t count = 0, start = 0;
    const std::string_view all = f.geo;
    for (size_t comma; count < 4; start = comma + 1) {
        comma = all.find(',', start);
        parts[count++] = all.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (comma == std::string_view::npos) break;
    }
    const bool ok = (count == 2 || count == 3) && Coordinate(parts[0], -90, 90) && Coordinate(parts[1], -180, 180) &&
                    (count == 2 || Coordinate(parts[2], -1e7, 1e7));
    if (!ok && f.geo.find('+') != std::string::npos)
        return Refuse(error, "bad --geo \"" + f.geo + "\": a geo: URI writes no \"+\" sign, only \"-\" for south and west");
    if (!ok)
        return Refuse(error, "bad --geo \"" + f.geo +
                                 "\": use LATITUDE,LONGITUDE[,ALTITUDE] in degrees (-90 to 90, -180 to 180) and metres");
    text = "geo:" + f.geo;
    return true;
}

// SMSTO:number:message, the form phone cameras offer to send; the message
// is the rest of the text, so it needs no escapes, but the number ends at a
// colon and holds only what a number is dialled with.
bool Sms(const PayloadFields& f, std::string& text, std::string& error) {
    if (f.number.empty() || f.number.find_first_not_of("+0123456789 -().*#") != std::string::npos)
        return Refuse(error, "bad --sms \"" + f.number + "\": a telephone number of digits, + - ( ) . * # and spaces");
    text = "SMSTO:" + f.number + ":" + f.message;
    return true;
}

// Percent-encoded UTF-8 bytes, all but the unreserved characters of RFC 3986
// and those of keep.
std::string Percent(std::string_view value, std::string_view keep) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~' || keep.find(c) != std::string_view::npos) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

// Every line break (LF, CR LF or CR) as CR LF, as RFC 6068 asks of a body.
std::string CrLf(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            out += "\r\n";
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// mailto: URI (RFC 6068): the address with "@" and "+" as they are, subject
// and body percent-encoded, the body's line breaks as %0D%0A.
bool Mailto(const PayloadFields& f, std::string& text, std::string& error) {
    if (f.to.find('@') == std::string::npos) return Refuse(error, "bad --mailto \"" + f.to + "\": an e-mail address");
    text = "mailto:" + Percent(f.to, "@+!$'*=");
    char separator = '?';
    if (!f.subject.empty()) {
        text += std::string(1, separator) + "subject=" + Percent(f.subject, "");
        separator = '&';
    }
    if (!f.body.empty()) text += std::string(1, separator) + "body=" + Percent(CrLf(f.body), "");
    return true;
}

}  // namespace

const char* PayloadOption(PayloadKind kind) {
    switch (kind) {
        case PayloadKind::Wifi: return "--wifi";
        case PayloadKind::Mecard: return "--mecard";
        case PayloadKind::Vcard: return "--vcard";
        case PayloadKind::Geo: return "--geo";
        case PayloadKind::Sms: return "--sms";
        case PayloadKind::Mailto: return "--mailto";
        case PayloadKind::None: break;
    }
    return "";
}

bool PayloadTakes(PayloadKind kind, const std::string& option) {
    std::string_view fields;
    switch (kind) {
        case PayloadKind::Wifi: fields = " --ssid --password --security --hidden "; break;
        case PayloadKind::Mecard:
        case PayloadKind::Vcard: fields = " --name --reading --phone --email --address --url --note "; break;
        case PayloadKind::Sms: fields = " --message "; break;
        case PayloadKind::Mailto: fields = " --subject --body "; break;
        case PayloadKind::Geo:
        case PayloadKind::None: break;
    }
    return fields.find(" " + option + " ") != std::string_view::npos;
}

bool BuildPayload(PayloadKind kind, const PayloadFields& fields, std::string& text, std::string& error) {
    switch (kind) {
        case PayloadKind::Wifi: return Wifi(fields, text, error);
        case PayloadKind::Mecard: return Mecard(fields, text, error);
        case PayloadKind::Vcard: return Vcard(fields, text, error);
        case PayloadKind::Geo: return Geo(fields, text, error);
        case PayloadKind::Sms: return Sms(fields, text, error);
        case PayloadKind::Mailto: return Mailto(fields, text, error);
        case PayloadKind::None: break;
    }
    return Refuse(error, "no payload");
}

}  // namespace cli
