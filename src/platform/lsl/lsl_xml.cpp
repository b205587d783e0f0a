// The description tree of our Lab Streaming Layer layer: a small XML element tree, its
// reader and writer, and the query subset that peers send in discovery.
#ifndef VEYRA_HAVE_REAL_LSL
#include "lsl_internal.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace lslimpl {

// The child starts with empty text and its parent pointer set to this node, and it is added last.
// It lives on the heap, so the returned pointer stays valid when the children vector grows.
XmlNode *XmlNode::appendChild(const std::string &childName)
{
    children.emplace_back(new XmlNode{childName, "", this, {}});
    return children.back().get();
}

// Only the first child with that exact name is returned; later children with the same name are
// reached through nextSibling.
XmlNode *XmlNode::child(const std::string &childName) const
{
    for (const auto &c : children)
        if (c->name == childName)
            return c.get();
    return nullptr;
}

// Finds this node in the parent's list by pointer identity, then scans forward from there. An
// empty name matches any sibling. For children a, b, a, calling nextSibling("a") on the first a
// returns the third entry.
XmlNode *XmlNode::nextSibling(const std::string &siblingName) const
{
    if (!parent)
        return nullptr;
    auto &list = parent->children;
    size_t k = 0;
    while (k < list.size() && list[k].get() != this)
        k++;
    for (k++; k < list.size(); k++)
        if (siblingName.empty() || list[k]->name == siblingName)
            return list[k].get();
    return nullptr;
}

// Returns an empty string both when the child is missing and when it has no text, so callers
// cannot tell these cases apart.
std::string XmlNode::childText(const std::string &childName) const
{
    XmlNode *c = child(childName);
    return c ? c->text : std::string();
}

// Makes a deep copy in which each copied child points to its new parent copy. The top copy points
// to newParent, which is nullptr for a detached tree.
std::unique_ptr<XmlNode> XmlNode::clone(XmlNode *newParent) const
{
    std::unique_ptr<XmlNode> copy(new XmlNode{name, text, newParent, {}});
    for (const auto &c : children)
        copy->children.push_back(c->clone(copy.get()));
    return copy;
}

// Escapes the four characters that write() would otherwise emit as markup. The apostrophe is left
// as is, because write() never emits attributes.
std::string xmlEscape(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Writes one element per line, indented by depth tabs, in one of three forms. An element with no
// text and no children self-closes; one with text only fits on one line; one with children puts
// its text after the opening tag and its children at depth + 1. For example, node "a" with text
// "x" and an empty child "b" gives "<a>x\n\t<b />\n</a>\n".
void XmlNode::write(std::string &out, int depth) const
{
    out.append(static_cast<size_t>(depth), '\t');
    if (children.empty() && text.empty()) {
        out += "<" + name + " />\n";
        return;
    }
    out += "<" + name + ">";
    if (children.empty()) {
        out += xmlEscape(text) + "</" + name + ">\n";
        return;
    }
    out += xmlEscape(text) + "\n";
    for (const auto &c : children)
        c->write(out, depth + 1);
    out.append(static_cast<size_t>(depth), '\t');
    out += "</" + name + ">\n";
}

// Writes 16 significant digits, and "#" keeps the point and trailing zeros, so 1.0 prints as
// "1.000000000000000".
std::string formatDouble(double value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%#.16g", value);
    return buf;
}

// ---- reader ----
namespace {

// A recursive-descent reader over s, which is held by reference and must outlive the parser. p is
// the cursor. ok is a sticky failure flag that callers check after each step that can fail.
struct Parser
{
    const std::string &s;
    size_t p = 0;
    bool ok = true;

    bool startsWith(const char *t) const { return s.compare(p, std::char_traits<char>::length(t), t) == 0; }
    // Moves past the next occurrence of t. When t is absent it clears ok and parks p at the end,
    // so every scanning loop stops.
    void skipUntil(const char *t)
    {
        size_t q = s.find(t, p);
        if (q == std::string::npos) {
            ok = false;
            p = s.size();
        } else {
            p = q + std::char_traits<char>::length(t);
        }
    }
    // Skips whitespace, processing instructions, comments and declarations before the root. "<!--"
    // is tested before the generic "<!" so that a comment containing ">" is skipped whole.
    void skipMisc()
    {
        for (;;) {
            while (p < s.size() && std::isspace(static_cast<unsigned char>(s[p])))
                p++;
            if (startsWith("<?"))
                skipUntil("?>");
            else if (startsWith("<!--"))
                skipUntil("-->");
            else if (startsWith("<!"))
                skipUntil(">");
            else
                return;
            if (!ok)
                return;
        }
    }
    // Replaces the five named entities and numeric references and copies every other byte
    // unchanged. An unterminated or unknown entity clears ok and returns only what was decoded so
    // far. For example, "&#233;" gives code 233, which is at least 0x80 and below 0x800, so it
    // becomes the two bytes 0xC3 0xA9.
    std::string decode(const std::string &raw)
    {
        std::string out;
        for (size_t k = 0; k < raw.size(); k++) {
            if (raw[k] != '&') {
                out += raw[k];
                continue;
            }
            size_t semi = raw.find(';', k);
            if (semi == std::string::npos) {
                ok = false;
                return out;
            }
            std::string ent = raw.substr(k + 1, semi - k - 1);
            if (ent == "amp") out += '&';
            else if (ent == "lt") out += '<';
            else if (ent == "gt") out += '>';
            else if (ent == "quot") out += '"';
            else if (ent == "apos") out += '\'';
            else if (!ent.empty() && ent[0] == '#') {
                // The number is hex after "#x" or "#X" and decimal otherwise. strtol stops at the
                // first non-digit and gives 0 when there are no digits, so "&#;" decodes to a zero
                // byte.
                long code = ent.size() > 1 && (ent[1] == 'x' || ent[1] == 'X')
                                ? std::strtol(ent.c_str() + 2, nullptr, 16)
                                : std::strtol(ent.c_str() + 1, nullptr, 10);
                // UTF-8 encoding of the code point
                if (code < 0x80) out += static_cast<char>(code);
                else if (code < 0x800) {
                    out += static_cast<char>(0xC0 | (code >> 6));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                } else if (code < 0x10000) {
                    out += static_cast<char>(0xE0 | (code >> 12));
                    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                } else {
                    out += static_cast<char>(0xF0 | (code >> 18));
                    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
                    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                }
            } else {
                ok = false;
                return out;
            }
            // Jumps k to the semicolon; the loop's k++ then resumes just after it.
            k = semi;
        }
        return out;
    }
    // Reads one element starting at "<", with its parent link set. Nesting deeper than 64 levels
    // is refused, which bounds the recursion. Any malformed input returns nullptr with ok cleared.
    std::unique_ptr<XmlNode> element(XmlNode *parent, int depth)
    {
        if (depth > 64 || p >= s.size() || s[p] != '<') {
            ok = false;
            return nullptr;
        }
        p++;
        size_t start = p;
        // The name ends at whitespace, ">" or "/", so "<a/>" gets the name "a".
        while (p < s.size() && !std::isspace(static_cast<unsigned char>(s[p])) && s[p] != '>' && s[p] != '/')
            p++;
        std::unique_ptr<XmlNode> node(new XmlNode{s.substr(start, p - start), "", parent, {}});
        if (node->name.empty()) {
            ok = false;
            return nullptr;
        }
        // attributes are skipped
        while (p < s.size() && s[p] != '>' && !(s[p] == '/' && p + 1 < s.size() && s[p + 1] == '>')) {
            // A quoted value is jumped over whole, so a ">" or "/>" inside it does not end the
            // tag.
            if (s[p] == '"' || s[p] == '\'') {
                size_t q = s.find(s[p], p + 1);
                if (q == std::string::npos) {
                    ok = false;
                    return nullptr;
                }
                p = q;
            }
            p++;
        }
        if (p >= s.size()) {
            ok = false;
            return nullptr;
        }
        // The attribute loop stops at "/" only when ">" follows it, so this is an empty element
        // and both characters are consumed.
        if (s[p] == '/') {
            p += 2;
            return node;
        }
        p++;
        // Each pass takes the text up to the next "<" and then handles a closing tag, a comment, a
        // CDATA section, a processing instruction or a child element.
        for (;;) {
            size_t lt = s.find('<', p);
            if (lt == std::string::npos) {
                ok = false;
                return nullptr;
            }
            std::string raw = s.substr(p, lt - p);
            p = lt;
            // Whitespace-only runs between tags are dropped, so the indentation that write()
            // produces does not become text. A non-blank run is kept whole, including its
            // surrounding whitespace.
            bool blank = true;
            for (char c : raw)
                blank = blank && std::isspace(static_cast<unsigned char>(c));
            if (!blank)
                node->text += decode(raw);
            if (startsWith("</")) {
                p += 2;
                size_t gt = s.find('>', p);
                if (gt == std::string::npos) {
                    ok = false;
                    return nullptr;
                }
                // The closing name, with trailing whitespace trimmed, must equal the opening name
                // exactly, so "</a >" closes "a".
                std::string closing = s.substr(p, gt - p);
                while (!closing.empty() && std::isspace(static_cast<unsigned char>(closing.back())))
                    closing.pop_back();
                if (closing != node->name) {
                    ok = false;
                    return nullptr;
                }
                p = gt + 1;
                return node;
            }
            if (startsWith("<!--")) {
                skipUntil("-->");
            } else if (startsWith("<![CDATA[")) {
                size_t q = s.find("]]>", p);
                if (q == std::string::npos) {
                    ok = false;
                    return nullptr;
                }
                // CDATA content is appended verbatim, with no entity decoding. The offset 9 is the
                // length of "<![CDATA[".
                node->text += s.substr(p + 9, q - p - 9);
                p = q + 3;
            } else if (startsWith("<?")) {
                skipUntil("?>");
            } else {
                // A failed child makes this element return nullptr as well, discarding the partly
                // built node; ok is already false at that point.
                auto c = element(node.get(), depth + 1);
                if (!c)
                    return nullptr;
                node->children.push_back(std::move(c));
            }
            // Catches failures flagged by skipUntil or decode, which do not return nullptr
            // themselves.
            if (!ok)
                return nullptr;
        }
    }
};

} // namespace

// Skips the prolog and then reads exactly one root element with no parent. Anything after the
// root's closing tag is ignored. Any failure gives nullptr.
std::unique_ptr<XmlNode> parseXml(const std::string &text)
{
    Parser parser{text};
    parser.skipMisc();
    if (!parser.ok)
        return nullptr;
    auto root = parser.element(nullptr, 0);
    if (!parser.ok)
        return nullptr;
    return root;
}

// ---- queries ----
namespace {

// The result of a sub-expression: a node set (kept as each node's full text), a string, a number
// or a boolean. A default Value is boolean false, and the operators rely on this when they reset v
// to store their result.
struct Value
{
    enum Kind { Nodes, Text, Number, Boolean } kind = Boolean;
    std::vector<std::string> nodes;
    std::string text;
    double number = 0;
    bool boolean = false;

    // True for a non-empty node set or string and for a number that is neither zero nor NaN.
    bool truth() const
    {
        switch (kind) {
        case Nodes: return !nodes.empty();
        case Text: return !text.empty();
        case Number: return number != 0 && !std::isnan(number);
        default: return boolean;
        }
    }
    // A node set gives its first node's text, or an empty string when it has no nodes. Numbers use
    // %.17g, so 0.1 becomes "0.10000000000000001".
    std::string asText() const
    {
        switch (kind) {
        case Nodes: return nodes.empty() ? std::string() : nodes.front();
        case Text: return text;
        case Number: {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.17g", number);
            return buf;
        }
        default: return boolean ? "true" : "false";
        }
    }
};

// After trimming surrounding whitespace, the whole string must parse as a double, otherwise the
// result is NaN: " 12 " gives 12, while "12a" and "" give NaN.
double toNumber(const std::string &t)
{
    const char *b = t.c_str();
    while (std::isspace(static_cast<unsigned char>(*b)))
        b++;
    char *end = nullptr;
    double v = std::strtod(b, &end);
    if (end == b)
        return std::nan("");
    while (std::isspace(static_cast<unsigned char>(*end)))
        end++;
    return *end ? std::nan("") : v;
}

// Gives the node's own accumulated text followed by each child's full text, depth first.
std::string fullText(const XmlNode &n)
{
    std::string t = n.text;
    for (const auto &c : n.children)
        t += fullText(*c);
    return t;
}

// Thrown on any syntax error, excessive nesting or unsupported function; evaluateQuery turns it
// into false.
struct QueryError
{
};

// A recursive-descent evaluator that computes values while it parses, against ctx. Precedence runs
// from "or", through "and" and the comparisons, up to unary operands. s must outlive the object.
struct Query
{
    const std::string &s;
    const XmlNode &ctx;
    size_t p = 0;
    int depth = 0; // nesting of sub-expressions, bounded so no query can exhaust the stack

    void ws()
    {
        while (p < s.size() && std::isspace(static_cast<unsigned char>(s[p])))
            p++;
    }
    // Skips whitespace, then consumes t only on a match. A word such as "or" must end at a word
    // boundary, so it does not match the start of "order".
    bool accept(const char *t)
    {
        ws();
        size_t n = std::char_traits<char>::length(t);
        if (s.compare(p, n, t) != 0)
            return false;
        // words must end at a word boundary
        if (std::isalpha(static_cast<unsigned char>(t[0])) && p + n < s.size() &&
            (std::isalnum(static_cast<unsigned char>(s[p + n])) || s[p + n] == '_' || s[p + n] == '-'))
            return false;
        p += n;
        return true;
    }
    void expect(const char *t)
    {
        if (!accept(t))
            throw QueryError();
    }
    // Both operands are always evaluated, without short-circuiting, because the right side must
    // still be parsed. The result is a boolean.
    Value orExpr()
    {
        Value v = andExpr();
        while (accept("or")) {
            Value r = andExpr();
            bool b = v.truth() || r.truth();
            v = Value();
            v.boolean = b;
        }
        return v;
    }
    Value andExpr()
    {
        Value v = cmpExpr();
        while (accept("and")) {
            Value r = cmpExpr();
            bool b = v.truth() && r.truth();
            v = Value();
            v.boolean = b;
        }
        return v;
    }
    // Node sets compare existentially: the result is true when any member satisfies the operator.
    // When either side is a boolean, both sides compare by truth, and only "=" and "!=" can be
    // true.
    static bool compare(const Value &a, const Value &b, const std::string &op)
    {
        auto one = [&](const std::string &x, const Value &other) {
            std::vector<std::string> ys = other.kind == Value::Nodes ? other.nodes
                                                                     : std::vector<std::string>{other.asText()};
            for (const std::string &y : ys) {
                // The comparison is numeric when the other side is a number or the operator is
                // relational. NaN then fails every test except "!=". For example, nodes {"5", "x"}
                // > 3 is true because "5" is greater than 3.
                bool numeric = other.kind == Value::Number || op == "<" || op == ">" || op == "<=" || op == ">=";
                if (numeric) {
                    double xv = toNumber(x), yv = other.kind == Value::Number ? other.number : toNumber(y);
                    if ((op == "=" && xv == yv) || (op == "!=" && xv != yv) || (op == "<" && xv < yv) ||
                        (op == ">" && xv > yv) || (op == "<=" && xv <= yv) || (op == ">=" && xv >= yv))
                        return true;
                } else if ((op == "=" && x == y) || (op == "!=" && x != y)) {
                    return true;
                }
            }
            return false;
        };
        if (a.kind == Value::Boolean || b.kind == Value::Boolean) {
            bool eq = a.truth() == b.truth();
            return op == "=" ? eq : op == "!=" ? !eq : false;
        }
        if (a.kind == Value::Nodes) {
            for (const std::string &x : a.nodes)
                if (one(x, b))
                    return true;
            return false;
        }
        // A number on the left is swapped to the right with the operator mirrored, so "3 < x" is
        // evaluated as "x > 3".
        if (a.kind == Value::Number && b.kind != Value::Number) {
            // compare with the number on the right-hand side
            std::string mirrored = op == "<" ? ">" : op == ">" ? "<" : op == "<=" ? ">=" : op == ">=" ? "<=" : op;
            return compare(b, a, mirrored);
        }
        return one(a.asText(), b);
    }
    // Comparisons chain left to right, and each result is a boolean. The two-character operators
    // are tried first so that "<=" is not read as "<" followed by a stray "=".
    Value cmpExpr()
    {
        Value v = unary();
        for (;;) {
            std::string op;
            if (accept("!=")) op = "!=";
            else if (accept("<=")) op = "<=";
            else if (accept(">=")) op = ">=";
            else if (accept("=")) op = "=";
            else if (accept("<")) op = "<";
            else if (accept(">")) op = ">";
            else return v;
            Value r = unary();
            bool b = compare(v, r, op);
            v = Value();
            v.boolean = b;
        }
    }
    // The Nest guard counts this call's depth and undoes the count on exit, including when an
    // exception is thrown. More than 64 nested levels, through parentheses or function arguments,
    // throws.
    Value unary()
    {
        struct Nest
        {
            int &d;
            explicit Nest(int &d) : d(d)
            {
                if (++d > 64)
                    throw QueryError();
            }
            ~Nest() { --d; }
        } nest(depth);
        ws();
        if (p >= s.size())
            throw QueryError();
        char c = s[p];
        if (c == '(') {
            p++;
            Value v = orExpr();
            expect(")");
            return v;
        }
        if (c == '\'' || c == '"') {
            size_t q = s.find(c, p + 1);
            if (q == std::string::npos)
                throw QueryError();
            Value v;
            v.kind = Value::Text;
            v.text = s.substr(p + 1, q - p - 1);
            p = q + 1;
            return v;
        }
        // A number literal is a run of digits and dots after a leading digit, "-" or ".". A
        // malformed run such as "1.2.3", or a lone "-", becomes NaN rather than an error.
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.') {
            size_t start = p;
            p++;
            while (p < s.size() && (std::isdigit(static_cast<unsigned char>(s[p])) || s[p] == '.'))
                p++;
            Value v;
            v.kind = Value::Number;
            v.number = toNumber(s.substr(start, p - start));
            return v;
        }
        // a name: a function call or a child path
        size_t start = p;
        // Name characters include "/", "." and ":", so a whole path such as
        // "desc/channels/channel" is read as one token.
        while (p < s.size() && (std::isalnum(static_cast<unsigned char>(s[p])) || s[p] == '_' || s[p] == '-' ||
                                s[p] == '/' || s[p] == '.' || s[p] == ':'))
            p++;
        std::string name = s.substr(start, p - start);
        if (name.empty())
            throw QueryError();
        ws();
        if (p < s.size() && s[p] == '(') {
            p++;
            std::vector<Value> args;
            ws();
            if (!accept(")")) {
                do
                    args.push_back(orExpr());
                while (accept(","));
                expect(")");
            }
            return call(name, args);
        }
        Value v;
        v.kind = Value::Nodes;
        std::vector<const XmlNode *> level{&ctx};
        size_t pos = 0;
        while (pos <= name.size()) {
            size_t slash = name.find('/', pos);
            std::string step = name.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
            std::vector<const XmlNode *> next;
            for (const XmlNode *n : level) {
                if (step == ".") {
                    next.push_back(n);
                    continue;
                }
                for (const auto &ch : n->children)
                    if (step == "*" || ch->name == step)
                        next.push_back(ch.get());
            }
            level.swap(next);
            if (slash == std::string::npos)
                break;
            pos = slash + 1;
        }
        // Each match contributes its full text, and duplicates are kept, so count() counts
        // matches.
        for (const XmlNode *n : level)
            v.nodes.push_back(fullText(*n));
        return v;
    }
    // Supports a fixed set of functions, each with an exact argument count; anything else throws,
    // which makes the whole query false. count() needs a node-set argument.
    Value call(const std::string &name, const std::vector<Value> &args)
    {
        Value v;
        if (name == "not" && args.size() == 1) {
            v.boolean = !args[0].truth();
        } else if (name == "starts-with" && args.size() == 2) {
            std::string a = args[0].asText(), b = args[1].asText();
            // compare() returns 0 when b is a prefix of a, so an empty b always matches.
            v.boolean = a.compare(0, b.size(), b) == 0;
        } else if (name == "contains" && args.size() == 2) {
            v.boolean = args[0].asText().find(args[1].asText()) != std::string::npos;
        } else if (name == "true" && args.empty()) {
            v.boolean = true;
        } else if (name == "false" && args.empty()) {
            v.boolean = false;
        } else if (name == "string-length" && args.size() == 1) {
            v.kind = Value::Number;
            v.number = static_cast<double>(args[0].asText().size());
        } else if (name == "number" && args.size() == 1) {
            v.kind = Value::Number;
            v.number = toNumber(args[0].asText());
        } else if (name == "count" && args.size() == 1 && args[0].kind == Value::Nodes) {
            v.kind = Value::Number;
            v.number = static_cast<double>(args[0].nodes.size());
        } else {
            throw QueryError();
        }
        return v;
    }
};

} // namespace

// A blank query matches every context. Trailing unparsed text, syntax errors and unknown functions
// all give false. Otherwise the result is the value's truth, so a bare path such as "name" is true
// when at least one matching child exists.
bool evaluateQuery(const std::string &query, const XmlNode &context)
{
    bool blank = true;
    for (char c : query)
        blank = blank && std::isspace(static_cast<unsigned char>(c));
    if (blank)
        return true;
    try {
        Query q{query, context};
        Value v = q.orExpr();
        q.ws();
        if (q.p != query.size())
            return false;
        return v.truth();
    } catch (const QueryError &) {
        return false;
    }
}

} // namespace lslimpl
#endif
