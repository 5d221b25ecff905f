// Texts of the common payloads (Wi-Fi network, contact cards, place, SMS,
// e-mail) built from their fields, with the escaping each format asks for.
// The text is then encoded like any other.
#pragma once

#include <string>

namespace cli {

enum class PayloadKind { None, Wifi, Mecard, Vcard, Geo, Sms, Mailto };

struct PayloadFields {
    // Wi-Fi.
    std::string ssid;
    std::string password;
    std::string security;  // WPA, WEP, nopass; empty: WPA with a password, else nopass
    bool hidden = false;
    // Contact cards.
    std::string name;
    std::string reading;  // how the name is read (MECARD SOUND, vCard SORT-STRING)
    std::string phone;
    std::string email;
    std::string address;
    std::string url;
    std::string note;
    // Place: "LATITUDE,LONGITUDE" in degrees, optionally ",ALTITUDE" in metres.
    std::string geo;
    // SMS.
    std::string number;
    std::string message;
    // E-mail.
    std::string to;
    std::string subject;
    std::string body;
};

const char* PayloadOption(PayloadKind kind);  // "--wifi", ...

// Whether the field option ("--ssid", ...) belongs to the payload.
bool PayloadTakes(PayloadKind kind, const std::string& option);

// The payload's text from its fields; false with a one-line message when a
// field it needs is missing or a field cannot be written in it.
bool BuildPayload(PayloadKind kind, const PayloadFields& fields, std::string& text, std::string& error);

}  // namespace cli
