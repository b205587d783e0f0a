// Stream descriptions of our Lab Streaming Layer layer and their C interface.
#ifndef VEYRA_HAVE_REAL_LSL
#include "lsl_internal.h"

#include <cstdlib>
#include <cstring>

namespace lslimpl {

namespace {
// The error text is per thread, so lsl_last_error reports only failures raised on the calling
// thread.
thread_local std::string t_lastError;
// Indexed by channel format number 0..7; index 0 is the undefined format.
const char *kFormats[] = {"undefined", "float32", "double64", "string", "int32", "int16", "int8", "int64"};
} // namespace

void setLastError(const std::string &text) { t_lastError = text; }

const char *formatName(int format)
{
    return format >= 0 && format <= 7 ? kFormats[format] : "undefined";
}

// The search starts at 1, so the name undefined yields -1, and fromXml rejects it.
int formatFromName(const std::string &name)
{
    for (int k = 1; k <= 7; k++)
        if (name == kFormats[k])
            return k;
    return -1;
}

// Bytes per value for each format number; string and undefined give 0, for example format 2
// (double64) gives 8.
int formatValueSize(int format)
{
    static const int sizes[] = {0, 4, 8, 0, 4, 2, 1, 8};
    return format >= 0 && format <= 7 ? sizes[format] : 0;
}

// desc is deep-copied through clone, so the two objects never share a description tree; the
// self-check avoids cloning onto itself.
StreamInfo &StreamInfo::operator=(const StreamInfo &other)
{
    if (this == &other)
        return *this;
    name = other.name;
    type = other.type;
    sourceId = other.sourceId;
    uid = other.uid;
    sessionId = other.sessionId;
    hostname = other.hostname;
    v4address = other.v4address;
    v6address = other.v6address;
    channelCount = other.channelCount;
    nominalSrate = other.nominalSrate;
    format = other.format;
    version = other.version;
    createdAt = other.createdAt;
    v4dataPort = other.v4dataPort;
    v4servicePort = other.v4servicePort;
    v6dataPort = other.v6dataPort;
    v6servicePort = other.v6servicePort;
    desc = other.desc->clone();
    return *this;
}

// Fields are written in a fixed order, and an empty value becomes a self-closing tag; version is
// kept in hundredths, so 110 is written as formatDouble(1.1).
std::string StreamInfo::toXml(bool full) const
{
    std::string x = "<?xml version=\"1.0\"?>\n<info>\n";
    auto field = [&x](const char *tag, const std::string &value) {
        if (value.empty())
            x += std::string("\t<") + tag + " />\n";
        else
            x += std::string("\t<") + tag + ">" + xmlEscape(value) + "</" + tag + ">\n";
    };
    field("name", name);
    field("type", type);
    field("channel_count", std::to_string(channelCount));
    field("channel_format", formatName(format));
    field("source_id", sourceId);
    field("nominal_srate", formatDouble(nominalSrate));
    field("version", formatDouble(version / 100.0));
    field("created_at", formatDouble(createdAt));
    field("uid", uid);
    field("session_id", sessionId);
    field("hostname", hostname);
    field("v4address", v4address);
    field("v4data_port", std::to_string(v4dataPort));
    field("v4service_port", std::to_string(v4servicePort));
    field("v6address", v6address);
    field("v6data_port", std::to_string(v6dataPort));
    field("v6service_port", std::to_string(v6servicePort));
    // Only the full form includes the description subtree; otherwise an empty desc element stands
    // in its place.
    if (full)
        desc->write(x, 1);
    else
        x += "\t<desc />\n";
    x += "</info>\n";
    return x;
}

namespace {
// Fails on a missing tag, empty text, trailing characters or a value outside lo..hi; for example,
// 12a fails because end points at a.
bool readInt(const XmlNode &root, const char *tag, int lo, int hi, int *out)
{
    XmlNode *n = root.child(tag);
    if (!n)
        return false;
    char *end = nullptr;
    long v = std::strtol(n->text.c_str(), &end, 10);
    if (n->text.empty() || *end || v < lo || v > hi)
        return false;
    *out = static_cast<int>(v);
    return true;
}
// Unlike readInt, trailing text is accepted as long as some number was parsed, so 100Hz reads as
// 100.
bool readDouble(const XmlNode &root, const char *tag, double *out)
{
    XmlNode *n = root.child(tag);
    if (!n)
        return false;
    char *end = nullptr;
    double v = std::strtod(n->text.c_str(), &end);
    if (n->text.empty() || end == n->text.c_str())
        return false;
    *out = v;
    return true;
}
} // namespace

// Fields are parsed into a local copy and assigned only on full success, so on any failure *this
// stays unchanged and error, when non-null, names the first bad field.
bool StreamInfo::fromXml(const std::string &xml, std::string *error)
{
    auto fail = [error](const char *what) {
        if (error)
            *error = what;
        return false;
    };
    std::unique_ptr<XmlNode> root = parseXml(xml);
    if (!root || root->name != "info")
        return fail("not an info document");
    StreamInfo s;
    s.name = root->childText("name");
    if (s.name.empty())
        return fail("empty name");
    s.type = root->childText("type");
    int count = 0;
    // The channel count must lie in 0..16777216 (1 << 24).
    if (!readInt(*root, "channel_count", 0, 1 << 24, &count))
        return fail("bad channel_count");
    s.channelCount = count;
    s.format = formatFromName(root->childText("channel_format"));
    if (s.format < 0)
        return fail("bad channel_format");
    s.sourceId = root->childText("source_id");
    if (!readDouble(*root, "nominal_srate", &s.nominalSrate) || s.nominalSrate < 0)
        return fail("bad nominal_srate");
    double version = 0;
    if (!readDouble(*root, "version", &version) || version <= 0)
        return fail("bad version");
    // Truncation with a small epsilon keeps products such as 1.1 * 100 from dropping to 109 if
    // they land just below the integer.
    s.version = static_cast<int>(version * 100.0 + 1e-9);
    if (!readDouble(*root, "created_at", &s.createdAt))
        return fail("bad created_at");
    s.uid = root->childText("uid");
    if (s.uid.empty())
        return fail("empty uid");
    s.sessionId = root->childText("session_id");
    s.hostname = root->childText("hostname");
    s.v4address = root->childText("v4address");
    s.v6address = root->childText("v6address");
    // All four port tags are required, and each must lie in 0..65535.
    if (!readInt(*root, "v4data_port", 0, 65535, &s.v4dataPort) ||
        !readInt(*root, "v4service_port", 0, 65535, &s.v4servicePort) ||
        !readInt(*root, "v6data_port", 0, 65535, &s.v6dataPort) ||
        !readInt(*root, "v6service_port", 0, 65535, &s.v6servicePort))
        return fail("bad port");
    // desc is replaced only when the document has one.
    if (XmlNode *d = root->child("desc"))
        s.desc = d->clone();
    *this = s;
    return true;
}

bool StreamInfo::matches(const std::string &query) const
{
    // The query is evaluated on a tree reparsed from the full XML, so each call serializes and
    // parses the whole description.
    std::unique_ptr<XmlNode> root = parseXml(toXml(true));
    return root && evaluateQuery(query, *root);
}

} // namespace lslimpl

using namespace lslimpl;

namespace {
StreamInfo *S(lsl_streaminfo i) { return reinterpret_cast<StreamInfo *>(i); }
lsl_streaminfo H(StreamInfo *i) { return reinterpret_cast<lsl_streaminfo>(i); }
XmlNode *X(lsl_xml_ptr e) { return reinterpret_cast<XmlNode *>(e); }
lsl_xml_ptr XH(XmlNode *e) { return reinterpret_cast<lsl_xml_ptr>(e); }
// Getters return this for a null handle, so callers never receive a null string pointer.
const char *kEmpty = "";
} // namespace

extern "C" {

// The pointer stays valid until the next setLastError on the same thread.
const char *lsl_last_error(void) { return t_lastError.c_str(); }

lsl_streaminfo lsl_create_streaminfo(const char *name, const char *type, int32_t channel_count,
                                     double nominal_srate, lsl_channel_format_t channel_format,
                                     const char *source_id)
{
    if (!name || !*name) {
        setLastError("The name of a stream must be non-empty.");
        return nullptr;
    }
    // NaN fails the self-comparison, so it is rejected along with negative rates, negative channel
    // counts and formats outside 0..7.
    if (channel_count < 0 || nominal_srate < 0 || !(nominal_srate == nominal_srate) ||
        static_cast<int>(channel_format) < 0 || static_cast<int>(channel_format) > 7) {
        setLastError("Invalid stream description argument.");
        return nullptr;
    }
    // Fields not set here keep StreamInfo's defaults.
    StreamInfo *s = new StreamInfo;
    s->name = name;
    s->type = type ? type : "";
    s->channelCount = channel_count;
    s->nominalSrate = nominal_srate;
    s->format = channel_format;
    s->sourceId = source_id ? source_id : "";
    return H(s);
}

lsl_streaminfo lsl_copy_streaminfo(lsl_streaminfo info) { return info ? H(new StreamInfo(*S(info))) : nullptr; }
void lsl_destroy_streaminfo(lsl_streaminfo info) { delete S(info); }
const char *lsl_get_name(lsl_streaminfo info) { return info ? S(info)->name.c_str() : kEmpty; }
const char *lsl_get_type(lsl_streaminfo info) { return info ? S(info)->type.c_str() : kEmpty; }
int32_t lsl_get_channel_count(lsl_streaminfo info) { return info ? S(info)->channelCount : 0; }
double lsl_get_nominal_srate(lsl_streaminfo info) { return info ? S(info)->nominalSrate : 0.0; }
lsl_channel_format_t lsl_get_channel_format(lsl_streaminfo info)
{
    return info ? static_cast<lsl_channel_format_t>(S(info)->format) : cft_undefined;
}
const char *lsl_get_source_id(lsl_streaminfo info) { return info ? S(info)->sourceId.c_str() : kEmpty; }
int32_t lsl_get_version(lsl_streaminfo info) { return info ? S(info)->version : 0; }
double lsl_get_created_at(lsl_streaminfo info) { return info ? S(info)->createdAt : 0.0; }
const char *lsl_get_uid(lsl_streaminfo info) { return info ? S(info)->uid.c_str() : kEmpty; }
const char *lsl_get_session_id(lsl_streaminfo info) { return info ? S(info)->sessionId.c_str() : kEmpty; }
const char *lsl_get_hostname(lsl_streaminfo info) { return info ? S(info)->hostname.c_str() : kEmpty; }
// The returned node is owned by the StreamInfo and becomes invalid once the info is destroyed.
lsl_xml_ptr lsl_get_desc(lsl_streaminfo info) { return info ? XH(S(info)->desc.get()) : nullptr; }

char *lsl_get_xml(lsl_streaminfo info)
{
    if (!info)
        return nullptr;
    // strdup allocates with malloc, so the string must be released with lsl_destroy_string, which
    // calls free.
    return strdup(S(info)->toXml(true).c_str());
}

void lsl_destroy_string(char *s) { std::free(s); }

lsl_xml_ptr lsl_append_child(lsl_xml_ptr e, const char *name)
{
    if (!e || !name)
        return nullptr;
    return XH(X(e)->appendChild(name));
}

lsl_xml_ptr lsl_append_child_value(lsl_xml_ptr e, const char *name, const char *value)
{
    // Returns the parent e rather than the new child, so calls can be chained on the same element;
    // null arguments return e unchanged.
    if (!e || !name)
        return e;
    X(e)->appendChild(name)->text = value ? value : "";
    return e;
}

lsl_xml_ptr lsl_first_child(lsl_xml_ptr e)
{
    return e && !X(e)->children.empty() ? XH(X(e)->children.front().get()) : nullptr;
}
lsl_xml_ptr lsl_last_child(lsl_xml_ptr e)
{
    return e && !X(e)->children.empty() ? XH(X(e)->children.back().get()) : nullptr;
}
lsl_xml_ptr lsl_next_sibling(lsl_xml_ptr e) { return e ? XH(X(e)->nextSibling()) : nullptr; }
lsl_xml_ptr lsl_next_sibling_n(lsl_xml_ptr e, const char *name)
{
    return e && name ? XH(X(e)->nextSibling(name)) : nullptr;
}
lsl_xml_ptr lsl_parent(lsl_xml_ptr e) { return e ? XH(X(e)->parent) : nullptr; }
lsl_xml_ptr lsl_child(lsl_xml_ptr e, const char *name) { return e && name ? XH(X(e)->child(name)) : nullptr; }
// Returns 1 only for a null handle; any non-null node counts as non-empty.
int32_t lsl_empty(lsl_xml_ptr e) { return e ? 0 : 1; }
const char *lsl_name(lsl_xml_ptr e) { return e ? X(e)->name.c_str() : kEmpty; }
const char *lsl_value(lsl_xml_ptr e) { return e ? X(e)->text.c_str() : kEmpty; }
const char *lsl_child_value(lsl_xml_ptr e)
{
    // the text of the element itself (its first character-data child)
    return e ? X(e)->text.c_str() : kEmpty;
}
const char *lsl_child_value_n(lsl_xml_ptr e, const char *name)
{
    if (!e || !name)
        return kEmpty;
    // Looks up the child named name and returns its text, or an empty string when no such child
    // exists.
    XmlNode *c = X(e)->child(name);
    return c ? c->text.c_str() : kEmpty;
}

} // extern "C"
#endif
