/*
 * Renders generated record structs as text, with one description overload per struct. Each
 * overload chains Describer calls through the FIELD macro, which passes a member's name, value and
 * presence flag. Describer picks a format overload by the value's type, and record, list and map
 * values call description again, so nested records print recursively. Fields are joined without
 * spaces, e.g. Resolution(height:1080,width:1920).
 */
#include "SVTDescription.h"

#include <QByteArray>
#include <QStringList>

namespace stelvix {

namespace {

// Printed for unset strings (inside quotes), records, lists, maps and bytes.
const QString null = QStringLiteral("(null)");

QString format(const std::string& value, bool isSet)
{
    // An unset string prints as "(null)" with the quotes, so it reads like a string value.
    return u'"' + (isSet ? QString::fromStdString(value) : null) + u'"';
}

// Numbers ignore the presence flag and print whatever the member holds.
QString format(int32_t value, bool) { return QString::number(value); }
QString format(int64_t value, bool) { return QString::number(value); }
// "%f" gives six decimals: 1.5 prints as 1.500000.
QString format(double value, bool) { return QString::asprintf("%f", value); }

// Any other type is taken as a record with its own description overload; for std::string, int32_t,
// int64_t and double the non-template overloads above win.
template <typename Record>
QString format(const Record& value, bool isSet)
{
    return isSet ? description(value) : null;
}

// More specialised than the record template, so vectors land here: two elements print as [A(...),
// B(...)].
template <typename Record>
QString format(const std::vector<Record>& values, bool isSet)
{
    if (!isSet)
        return null;
    QStringList parts;
    for (const Record& value : values)
        parts << description(value);
    return u'[' + parts.join(QStringLiteral(", ")) + u']';
}

// std::map keeps its keys sorted, so entries print in key order, each ending with "; ", e.g. {a =
// X; b = Y; }.
template <typename Record>
QString format(const std::map<std::string, Record>& values, bool isSet)
{
    if (!isSet)
        return null;
    QString text = QStringLiteral("{");
    for (const auto& [key, value] : values)
        text += QString::fromStdString(key) + QStringLiteral(" = ") + description(value) + QStringLiteral("; ");
    return text + u'}';
}

// Builds "Name(first:value,second:value)".
class Describer {
public:
    explicit Describer(const char* structName)
        : text_(QString::fromLatin1(structName) + u'(')
    {
    }

    template <typename Value>
    Describer& field(const char* name, const Value& value, bool isSet)
    {
        return append(name, format(value, isSet));
    }

    // Enumerations print as their integer value.
    template <typename Enum>
    Describer& enumeration(const char* name, Enum value, bool isSet)
    {
        // Cast to int32_t, so like other numbers it prints even when unset.
        return append(name, format(static_cast<int32_t>(value), isSet));
    }

    // Bytes print as lower-case hexadecimal between angle brackets.
    Describer& binary(const char* name, const std::string& value, bool isSet)
    {
        const QByteArray bytes(value.data(), qsizetype(value.size()));
        // Bytes 0x0a 0xff print as <0aff>; unset bytes print (null) without quotes.
        return append(name, isSet ? u'<' + QString::fromLatin1(bytes.toHex()) + u'>' : null);
    }

    // The closing parenthesis goes onto a copy, so text() can be called more than once.
    QString text() const { return text_ + u')'; }

private:
    Describer& append(const char* name, const QString& value)
    {
        // A comma goes before every field but the first.
        if (!first_)
            text_ += u',';
        first_ = false;
        text_ += QString::fromLatin1(name) + u':' + value;
        return *this;
    }

    QString text_;
    bool first_ = true;
};

} // namespace

// Stringises the member name, so the label always matches the member; it needs a record named r
// with an __isset flag for that member.
#define FIELD(name) field(#name, r.name, r.__isset.name)

QString description(const SVTIdSnapshot& r)
{
    return Describer("IdSnapshot").FIELD(identity).FIELD(ts).FIELD(version).text();
}

QString description(const SVTIdJournal& r)
{
    return Describer("IdJournal").FIELD(domain).FIELD(old_id).FIELD(new_id).FIELD(ts).text();
}

QString description(const SVTIdTracking& r)
{
    return Describer("IdTracking").FIELD(snapshots).FIELD(journals).FIELD(checksum).text();
}

QString description(const SVTImprintValue& r)
{
    return Describer("ImprintValue").FIELD(value).FIELD(ts).FIELD(guid).text();
}

QString description(const SVTImprint& r)
{
    return Describer("Imprint").FIELD(property).FIELD(version).FIELD(checksum).text();
}

QString description(const SVTResponse& r)
{
    return Describer("Response").FIELD(resp_code).FIELD(msg).FIELD(imprint).text();
}

QString description(const SVTClientStats& r)
{
    return Describer("ClientStats").FIELD(successful_requests).FIELD(failed_requests).FIELD(last_request_spent_ms).text();
}

QString description(const SVTAppInfo& r)
{
    // sdk_type goes through enumeration, so it prints as a number.
    return Describer("AppInfo")
        .FIELD(key)
        .FIELD(version)
        .FIELD(version_index)
        .FIELD(package_name)
        .enumeration("sdk_type", r.sdk_type, r.__isset.sdk_type)
        .FIELD(sdk_version)
        .FIELD(channel)
        .FIELD(wrapper_type)
        .FIELD(wrapper_version)
        .text();
}

QString description(const SVTResolution& r)
{
    return Describer("Resolution").FIELD(height).FIELD(width).text();
}

QString description(const SVTDeviceInfo& r)
{
    return Describer("DeviceInfo")
        .FIELD(device_id)
        .FIELD(idmd5)
        .FIELD(mac_address)
        .FIELD(open_udid)
        .FIELD(model)
        .FIELD(cpu)
        .FIELD(os)
        .FIELD(os_version)
        .FIELD(resolution)
        .FIELD(device_board)
        .FIELD(device_brand)
        .FIELD(device_manutime)
        .FIELD(device_manufacturer)
        .FIELD(device_manuid)
        .FIELD(device_name)
        .text();
}

QString description(const SVTMiscInfo& r)
{
    // access_type is likewise printed as its integer through enumeration.
    return Describer("MiscInfo")
        .FIELD(time_zone)
        .FIELD(language)
        .FIELD(country)
        .FIELD(latitude)
        .FIELD(longitude)
        .FIELD(carrier)
        .FIELD(latency)
        .FIELD(display_name)
        .enumeration("access_type", r.access_type, r.__isset.access_type)
        .FIELD(access_subtype)
        .text();
}

QString description(const SVTActivateMsg& r)
{
    return Describer("ActivateMsg").FIELD(ts).text();
}

QString description(const SVTError& r)
{
    return Describer("Error").FIELD(ts).FIELD(context).text();
}

QString description(const SVTPropertyValue& r)
{
    return Describer("PropertyValue").FIELD(string_value).FIELD(long_value).text();
}

QString description(const SVTEvent& r)
{
    // properties is a map field, so it prints in braces with sorted keys.
    return Describer("Event").FIELD(name).FIELD(properties).FIELD(duration).FIELD(acc).FIELD(ts).text();
}

QString description(const SVTInstantMsg& r)
{
    return Describer("InstantMsg").FIELD(id).FIELD(errors).FIELD(events).text();
}

QString description(const SVTPage& r)
{
    return Describer("Page").FIELD(page_name).FIELD(duration).text();
}

QString description(const SVTLocation& r)
{
    return Describer("Location").FIELD(lat).FIELD(lng).FIELD(ts).text();
}

QString description(const SVTTraffic& r)
{
    return Describer("Traffic").FIELD(upload_traffic).FIELD(download_traffic).text();
}

QString description(const SVTSession& r)
{
    return Describer("Session")
        .FIELD(id)
        .FIELD(start_time)
        .FIELD(end_time)
        .FIELD(duration)
        .FIELD(pages)
        .FIELD(locations)
        .FIELD(traffic)
        .text();
}

QString description(const SVTUALogEntry& r)
{
    // Nested records such as app_info print in full through their own overloads; unset ones print
    // (null).
    return Describer("UALogEntry")
        .FIELD(client_stats)
        .FIELD(app_info)
        .FIELD(device_info)
        .FIELD(misc_info)
        .FIELD(activate_msg)
        .FIELD(instant_msgs)
        .FIELD(sessions)
        .FIELD(imprint)
        .FIELD(id_tracking)
        .text();
}

QString description(const SVEnvelope& r)
{
    // entity is raw bytes and prints as hexadecimal; the other fields use their type's format.
    return Describer("SVEnvelope")
        .FIELD(version)
        .FIELD(address)
        .FIELD(signature)
        .FIELD(serial_num)
        .FIELD(ts_secs)
        .FIELD(length)
        .binary("entity", r.entity, r.__isset.entity)
        .FIELD(guid)
        .FIELD(checksum)
        .text();
}

#undef FIELD

} // namespace stelvix
