/*
 * Turns the text form of resource definitions into a list of Resource values, or throws
 * DefinitionError at the first mistake. ParseDefinitions runs one Parser: Run cuts the text into
 * lines, Tokens splits a line into words and strings, and Line acts on the directive in the first
 * token. Line appends bytes to the last entry of fResources, so the order of directives is the
 * order of the data. A resource stays open until the next resource directive or the end of the
 * text, when Finish checks it as a whole.
 */
#include "tools/Definitions.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <optional>

#include "tools/Values.h"

namespace rsrc {

namespace {

// A piece of a line. The flag keeps "12" in quotes apart from a bare 12: Integer and Word refuse
// strings, Quoted refuses bare words. Line also builds tokens from text alone, so text must stay
// first and quoted must default to false.
struct Token {
    std::string text;
    bool quoted = false;
};

class Parser {
public:
    // fText refers to the caller's string, which must outlive the parser; fLine and the other
    // state are not reset, so a Parser serves for one run.
    Parser(const std::string& text, const std::string& fileName) : fText(text), fFile(fileName) {}

    std::vector<Resource> Run();

private:
    [[noreturn]] void Fail(const std::string& what, int line = 0) const
    {
        throw DefinitionError(Printable(fFile) + ":" + std::to_string(line != 0 ? line : fLine) + ": " + what);
    }

    std::vector<Token> Tokens(const std::string& line) const;
    long long Integer(const Token& token, long long low, long long high, const char* what) const;
    std::string Word(const std::vector<Token>& tokens, size_t i, const char* what) const;
    std::string Quoted(const std::vector<Token>& tokens, size_t i, const char* what) const;
    void Expect(const std::vector<Token>& tokens, size_t count, const char* usage) const;

    void Line(const std::vector<Token>& tokens);
    std::string IconShort() const
    {
        return "icon has " + std::to_string(fIconHeight - fIconRows) + " of " +
               std::to_string(fIconHeight) + " rows";
    }
    void Finish();

    const std::string& fText;
    std::string fFile;
    int fLine = 0;
    // Keys belong to the whole text, not to one resource. A later key line for the same character
    // changes the rows that follow it.
    std::map<char, uint8_t> fKeys;
    std::vector<Resource> fResources;
    // The line of each resource directive, at the same index as in fResources, so the two must
    // grow together.
    std::vector<int> fResourceLines;
    bool fOpen = false;
    // The icon being read: its size and the rows still to come.
    int fIconWidth = 0;
    // Above 0 means an icon is unfinished. It counts down while fIconHeight keeps the full number:
    // 3 left of 16 is reported as 13 of 16 rows.
    int fIconRows = 0;
    int fIconHeight = 0;
    int fIconLine = 0;
};

// A quote also ends a bare word, so ab"cd" gives two tokens, and # starts a comment except inside
// a string. A blank or comment-only line gives no tokens, and Run skips it.
std::vector<Token> Parser::Tokens(const std::string& line) const
{
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        // A carriage return counts as a blank, so lines ending in CR LF read like those ending in
        // LF.
        if (c == ' ' || c == '\t' || c == '\r') {
            i++;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            Token token;
            token.quoted = true;
            i++;
            for (;;) {
                if (i >= line.size())
                    Fail("string is not closed");
                char d = line[i++];
                if (d == '"')
                    break;
                if (d != '\\') {
                    token.text += d;
                    continue;
                }
                if (i >= line.size())
                    Fail("string is not closed");
                char e = line[i++];
                if (e == '"' || e == '\\') {
                    token.text += e;
                } else if (e == 'n') {
                    token.text += '\n';
                } else if (e == 't') {
                    token.text += '\t';
                } else if (e == 'x' && i + 2 <= line.size() && std::isxdigit(static_cast<unsigned char>(line[i])) &&
                           std::isxdigit(static_cast<unsigned char>(line[i + 1]))) {
                    // Exactly two digits are taken, so \x414 is the byte 0x41 followed by the
                    // character 4. \x00 is kept as a real byte, since std::string can hold NUL.
                    token.text += static_cast<char>(std::strtol(line.substr(i, 2).c_str(), nullptr, 16));
                    i += 2;
                } else {
                    Fail(std::string("unknown escape \\") + e + " in a string");
                }
            }
            tokens.push_back(token);
        } else {
            Token token;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
                   line[i] != '#' && line[i] != '"')
                token.text += line[i++];
            tokens.push_back(token);
        }
    }
    return tokens;
}

long long Parser::Integer(const Token& token, long long low, long long high, const char* what) const
{
    // An empty text can come from Line's own slicing: version 1..3 has an empty middle part.
    if (token.quoted || token.text.empty())
        Fail(std::string("expected a number for ") + what);
    // strtoll reports overflow through errno but does not clear it on success.
    errno = 0;
    char* end = nullptr;
    const std::string& t = token.text;
    size_t digits = t[0] == '-' || t[0] == '+' ? 1 : 0;
    // Passing base 0 to strtoll would read 010 as octal; here it is ten. The comparison starts
    // after a sign, so -0x10 is -16.
    int base = t.compare(digits, 2, "0x") == 0 || t.compare(digits, 2, "0X") == 0 ? 16 : 10;
    long long value = std::strtoll(t.c_str(), &end, base);
    // The test of *end catches trailing characters, as in 12k, and tokens without digits, where
    // strtoll leaves end at the start.
    if (errno != 0 || *end != '\0' || value < low || value > high)
        Fail(std::string("bad ") + what + " '" + token.text + "': expected a whole number " +
             std::to_string(low) + " to " + std::to_string(high));
    return value;
}

std::string Parser::Word(const std::vector<Token>& tokens, size_t i, const char* what) const
{
    if (i >= tokens.size() || tokens[i].quoted)
        Fail(std::string("expected ") + what);
    return tokens[i].text;
}

std::string Parser::Quoted(const std::vector<Token>& tokens, size_t i, const char* what) const
{
    if (i >= tokens.size() || !tokens[i].quoted)
        Fail(std::string("expected ") + what + " in double quotes");
    return tokens[i].text;
}

void Parser::Expect(const std::vector<Token>& tokens, size_t count, const char* usage) const
{
    if (tokens.size() != count)
        Fail(std::string("expected: ") + usage);
}

// Does nothing when no resource is open, as at the first resource directive. The check waits until
// here because several lines may build one resource's data.
void Parser::Finish()
{
    if (!fOpen)
        return;
    const int line = fResourceLines.back();
    if (fIconRows > 0)
        Fail(IconShort(), fIconLine);
    Resource& r = fResources.back();
    try {
        CheckResource(r);
    } catch (const FormatError& e) {
        Fail(e.What(), line);
    }
    fOpen = false;
}

void Parser::Line(const std::vector<Token>& tokens)
{
    const std::string directive = Word(tokens, 0, "a directive");
    // Tested before the directive is acted on, so neither a key nor a new resource can interrupt
    // an icon.
    if (fIconRows > 0 && directive != "row")
        Fail(IconShort(), fIconLine);

    if (directive == "key") {
        Expect(tokens, 3, "key CHARACTER INDEX");
        const std::string key = Word(tokens, 1, "a key character");
        // Bytes from 0x80 up fail whether char is signed or not: they are either negative or above
        // 0x7e.
        if (key.size() != 1 || key[0] < 0x21 || key[0] > 0x7e)
            Fail("key '" + key + "' must be one printable character");
        fKeys[key[0]] = static_cast<uint8_t>(Integer(tokens[2], 0, 255, "colour-map index"));
        return;
    }
    if (directive == "resource") {
        if (tokens.size() != 3 && tokens.size() != 4)
            Fail("expected: resource TYPE ID [\"NAME\"]");
        // Must come before the new entry is pushed, since Finish works on the last one.
        Finish();
        Resource r;
        const std::string type = Word(tokens, 1, "a type code");
        if (!ParseTypeName(type, &r.type))
            Fail("bad type code '" + type + "': expected four characters or a 0x number");
        r.id = static_cast<int32_t>(Integer(tokens[2], INT32_MIN, INT32_MAX, "resource ID"));
        if (tokens.size() == 4)
            r.name = Quoted(tokens, 3, "the resource name");
        for (size_t i = 0; i < fResources.size(); i++) {
            if (fResources[i].type == r.type && fResources[i].id == r.id)
                Fail("resource " + TypeName(r.type) + " " + std::to_string(r.id) +
                     " is already defined at line " + std::to_string(fResourceLines[i]));
        }
        fResources.push_back(r);
        fResourceLines.push_back(fLine);
        fOpen = true;
        return;
    }
    if (!fOpen)
        Fail("'" + directive + "' outside a resource");
    // Stays valid for the rest of the call, as nothing below adds to fResources.
    Bytes& data = fResources.back().data;

    if (directive == "message") {
        Expect(tokens, 2, "message WHAT");
        Token what = tokens[1];
        uint32_t code;
        const std::string& t = what.text;
        // With its quotes 'abcd' is six characters, and the middle four are the code. Other tokens
        // go to Integer.
        if (!what.quoted && t.size() == 6 && t.front() == '\'' && t.back() == '\'' &&
            ParseTypeName(t.substr(1, 4), &code)) {
            // Four characters, as in 'abcd'.
        } else {
            code = static_cast<uint32_t>(Integer(what, 0, UINT32_MAX, "command code"));
        }
        Bytes m = EmptyMessage(code);
        data.insert(data.end(), m.begin(), m.end());
    } else if (directive == "string") {
        Expect(tokens, 2, "string \"TEXT\"");
        const std::string text = Quoted(tokens, 1, "the text");
        data.insert(data.end(), text.begin(), text.end());
        data.push_back(0);
    } else if (directive == "version") {
        Expect(tokens, 6, "version MAJOR.MIDDLE.MINOR VARIETY INTERNAL \"SHORT\" \"LONG\"");
        VersionInfo v;
        const std::string number = Word(tokens, 1, "a version number");
        size_t a = number.find('.');
        // In 1.2.3 the dots are at a = 1 and b = 3. Without a first dot b is npos too, so one test
        // covers both. A third dot lands in the minor part, where Integer refuses it.
        size_t b = a == std::string::npos ? a : number.find('.', a + 1);
        if (b == std::string::npos)
            Fail("bad version '" + number + "': expected MAJOR.MIDDLE.MINOR");
        v.major = static_cast<uint32_t>(Integer({number.substr(0, a)}, 0, UINT32_MAX, "major version"));
        v.middle = static_cast<uint32_t>(Integer({number.substr(a + 1, b - a - 1)}, 0, UINT32_MAX, "middle version"));
        v.minor = static_cast<uint32_t>(Integer({number.substr(b + 1)}, 0, UINT32_MAX, "minor version"));
        const std::string variety = Word(tokens, 2, "a variety");
        if (!ParseVariety(variety, &v.variety))
            Fail("bad variety '" + variety + "': expected development, alpha, beta, gamma, golden_master or final");
        v.internal = static_cast<uint32_t>(Integer(tokens[3], 0, UINT32_MAX, "internal version"));
        v.shortInfo = Quoted(tokens, 4, "the short info");
        v.longInfo = Quoted(tokens, 5, "the long info");
        try {
            Bytes record = EncodeVersion(v);
            data.insert(data.end(), record.begin(), record.end());
        } catch (const std::invalid_argument& e) {
            Fail(e.what());
        }
    } else if (directive == "icon") {
        Expect(tokens, 2, "icon WIDTHxHEIGHT");
        const std::string size = Word(tokens, 1, "the icon size");
        // The first x splits the size, so the width must be decimal, while 16x0x10 is accepted as
        // 16 by 16.
        size_t x = size.find('x');
        if (x == std::string::npos)
            Fail("bad icon size '" + size + "': expected WIDTHxHEIGHT");
        fIconWidth = static_cast<int>(Integer({size.substr(0, x)}, 1, 256, "icon width"));
        fIconRows = static_cast<int>(Integer({size.substr(x + 1)}, 1, 256, "icon height"));
        fIconHeight = fIconRows;
        fIconLine = fLine;
    } else if (directive == "row") {
        if (fIconRows == 0)
            Fail("'row' outside an icon");
        Expect(tokens, 2, "row PIXELS");
        const std::string pixels = Word(tokens, 1, "the row's pixels");
        if (static_cast<int>(pixels.size()) != fIconWidth)
            Fail("row has " + std::to_string(pixels.size()) + " pixels, the icon is " +
                 std::to_string(fIconWidth) + " wide");
        // Each pixel becomes one byte, so a 16x16 icon adds 256 bytes.
        for (char c : pixels) {
            auto key = fKeys.find(c);
            if (key == fKeys.end())
                Fail(std::string("no key for pixel character '") + c + "'");
            data.push_back(key->second);
        }
        fIconRows--;
    } else if (directive == "hex") {
        if (tokens.size() < 2)
            Fail("expected: hex BYTES...");
        for (size_t i = 1; i < tokens.size(); i++) {
            // Each token must hold whole bytes: 0a0b gives 0x0a and 0x0b, but 0 a fails.
            const std::string& digits = Word(tokens, i, "hex digits");
            if (digits.size() % 2 != 0)
                Fail("hex '" + digits + "' has an odd number of digits");
            for (size_t j = 0; j < digits.size(); j += 2) {
                // Both digits are tested first because strtol would also take a sign.
                if (!std::isxdigit(static_cast<unsigned char>(digits[j])) ||
                    !std::isxdigit(static_cast<unsigned char>(digits[j + 1])))
                    Fail("bad hex '" + digits + "'");
                data.push_back(static_cast<uint8_t>(std::strtol(digits.substr(j, 2).c_str(), nullptr, 16)));
            }
        }
    } else {
        Fail("unknown directive '" + directive + "'");
    }
}

std::vector<Resource> Parser::Run()
{
    size_t start = 0;
    // An empty text, or the part after a final newline, gets one pass as an empty line; start then
    // moves past the size and the loop ends.
    while (start <= fText.size()) {
        size_t end = fText.find('\n', start);
        if (end == std::string::npos)
            end = fText.size();
        fLine++;
        std::vector<Token> tokens = Tokens(fText.substr(start, end - start));
        if (!tokens.empty())
            Line(tokens);
        start = end + 1;
    }
    // No later directive closes the last resource, so it is checked here.
    Finish();
    return fResources;
}

}  // namespace

std::vector<Resource> ParseDefinitions(const std::string& text, const std::string& fileName)
{
    return Parser(text, fileName).Run();
}

}  // namespace rsrc
