/*
 * Splits a URL into its parts and writes them in a normal form, and takes paths and form queries
 * apart. parse cleans the text, then moves one index from left to right through scheme, authority,
 * path, query and fragment, and gives up with no result when the scheme, host or port is invalid.
 * Hosts go through parse_host, which picks the IPv6, opaque, domain or IPv4 treatment.
 * path_segments reads the path that parse produced, while form_pairs works on a query string by
 * itself. No changing state is shared between calls.
 */
#include "url/url.h"

#include <arpa/inet.h>
#include <glib.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/text.h"

namespace url {

namespace {

// --- character sets ---------------------------------------------------------------------------

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Which bytes a part of the URL writes as percent-escapes. Every set holds the C0 controls and every
// byte of a non-ASCII character; each later set adds to the one before it.
enum class Encode { c0, fragment, query, special_query, path };

// Percent is in no set, so an escape already in the text stays as it is: "%20" doesn't become
// "%2520". The path set builds on the query set and not on special_query, so an apostrophe in a
// path is left alone.
bool needs_escape(unsigned char c, Encode set) {
  if (c < 0x20 || c > 0x7E) return true;
  switch (set) {
    case Encode::c0: return false;
    case Encode::fragment: return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case Encode::query: return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case Encode::special_query: return needs_escape(c, Encode::query) || c == '\'';
    case Encode::path: return needs_escape(c, Encode::query) || c == '?' || c == '`' || c == '{' || c == '}';
  }
  return false;
}

void append_encoded(std::string& out, char c, Encode set) {
  const auto b = static_cast<unsigned char>(c);
  if (!needs_escape(b, set)) {
    out += c;
    return;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[b >> 4];
  out += kHex[b & 0xF];
}

std::string encoded(std::string_view in, Encode set) {
  std::string out;
  for (char c : in) append_encoded(out, c, set);
  return out;
}

// Schemes with an authority of their own rules (a host always, "\" as "/", default ports).
std::optional<int> special_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  // Special but without a default port; -1 can't equal a parsed port. No value at all means the
  // scheme isn't special.
  if (scheme == "file") return -1;
  return std::nullopt;
}

bool forbidden_in_host(unsigned char c) {
  switch (c) {
    case 0: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<': case '>':
    case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// Used after percent-decoding, so a "%" still there is an error. Opaque hosts keep their escapes
// and are checked with forbidden_in_host, which allows it.
bool forbidden_in_domain(unsigned char c) { return forbidden_in_host(c) || c <= 0x1F || c == '%' || c == 0x7F; }

// --- hosts ------------------------------------------------------------------------------------

// One number of an IPv4 address: decimal, octal after a leading "0", hexadecimal after "0x".
std::optional<std::uint64_t> ipv4_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  int radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    radix = 16;
    s.remove_prefix(2);
  } else if (s.size() >= 2 && s[0] == '0') {
    radix = 8;
    s.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char c : s) {
    int digit;
    if (is_digit(c)) digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::nullopt;
    if (digit >= radix) return std::nullopt;
    // Anything past 2^32 fails later; stop growing there so that no value wraps.
    value = std::min<std::uint64_t>(value * radix + digit, std::uint64_t{1} << 40);
  }
  return value;
}

// Splits at dots and drops one empty part at the end, so "1.2.3.4." has four parts. The result has
// at least one part, even for empty text, so callers may use back().
std::vector<std::string_view> dot_parts(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t dot = s.find('.', start);
    parts.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  return parts;
}

// Whether a domain's last label is a number, which makes the whole host an IPv4 address.
bool ends_in_number(std::string_view domain) {
  auto parts = dot_parts(domain);
  std::string_view last = parts.back();
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_digit)) return true;
  return ipv4_number(last).has_value();
}

std::optional<std::string> ipv4_host(std::string_view domain) {
  auto parts = dot_parts(domain);
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto n = ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

// "[...]": the address in its shortest form, the longest run of two or more zero pieces as "::".
std::optional<std::string> ipv6_host(std::string_view inside) {
  std::array<unsigned char, 16> bytes{};
  if (inet_pton(AF_INET6, std::string(inside).c_str(), bytes.data()) != 1) return std::nullopt;
  std::array<unsigned, 8> pieces{};
  for (size_t i = 0; i < 8; ++i) pieces[i] = (bytes[2 * i] << 8) | bytes[2 * i + 1];
  // Starting at length 1 means a single zero piece isn't shortened, and the strict comparison
  // below keeps the first of two equally long runs.
  int best = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && pieces[j] == 0) ++j;
    if (j - i > best_len) best = i, best_len = j - i;
    i = j == i ? i + 1 : j;
  }
  std::string out = "[";
  for (int i = 0; i < 8; ++i) {
    if (i == best) {
      // The piece before the run has already written one colon, so one more makes "::"; at the
      // start both are needed. 1:0:0:0:0:0:0:1 becomes [1::1].
      out += i == 0 ? "::" : ":";
      i += best_len - 1;
      continue;
    }
    char piece[8];
    g_snprintf(piece, sizeof piece, "%x", pieces[i]);
    out += piece;
    if (i < 7) out += ':';
  }
  return out + "]";
}

std::optional<std::string> parse_host(std::string_view input, bool special) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    return ipv6_host(input.substr(1, input.size() - 2));
  }
  if (!special) {
    // The host of another scheme is opaque: kept as written, case included.
    if (std::any_of(input.begin(), input.end(), [](char c) { return forbidden_in_host(c); })) return std::nullopt;
    return encoded(input, Encode::c0);
  }
  // The order matters: decoding comes first so that an escaped separator is seen by the check
  // below, and "a%2Fb" is refused. Names outside ASCII are converted to their ASCII form, and the
  // number test runs on the final lower-case text.
  const std::string domain = base::percent_decode_utf8(input);
  std::string ascii;
  if (std::all_of(domain.begin(), domain.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    ascii = base::ascii_lower(domain);
  } else {
    g_autofree gchar* converted = g_hostname_to_ascii(domain.c_str());
    if (!converted) return std::nullopt;
    ascii = base::ascii_lower(converted);
  }
  if (ascii.empty()) return std::nullopt;
  if (std::any_of(ascii.begin(), ascii.end(), [](char c) { return forbidden_in_domain(c); })) return std::nullopt;
  if (ends_in_number(ascii)) return ipv4_host(ascii);
  return ascii;
}

// --- paths ------------------------------------------------------------------------------------

bool is_single_dot(std::string_view s) { return s == "." || g_ascii_strcasecmp(std::string(s).c_str(), "%2e") == 0; }

// The escaped spellings count too, in either case, because append_encoded leaves them in the
// buffer unchanged.
bool is_double_dot(std::string_view s) {
  const std::string lower = base::ascii_lower(s);
  return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

// The text as the parser reads it: surrounding controls and spaces cut, tabs and line breaks
// removed, and bytes that are not UTF-8 read as U+FFFD.
std::string cleaned(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  std::string out;
  for (char c : text.substr(begin, end - begin)) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  // Done last, because removing a tab or line break can join bytes into a whole character.
  return base::utf8_lossy(out);
}

}  // namespace

std::optional<Url> parse(std::string_view text) {
  const std::string in = cleaned(text);
  size_t i = 0;

  // The scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
  if (in.empty() || !is_alpha(in[0])) return std::nullopt;
  while (i < in.size() && (is_alpha(in[i]) || is_digit(in[i]) || in[i] == '+' || in[i] == '-' || in[i] == '.')) ++i;
  if (i == in.size() || in[i] != ':') return std::nullopt;
  Url u;
  u.text = std::string(text);
  u.scheme = base::ascii_lower(std::string_view(in).substr(0, i));
  ++i;

  const auto default_port = special_port(u.scheme);
  const bool special = default_port.has_value();
  const bool file = u.scheme == "file";
  auto slash = [&](char c) { return c == '/' || (special && c == '\\'); };
  // Reads past the end as NUL, which lets the lookahead go without bounds checks. A real NUL looks
  // the same, so the path loop tests the index to find the end.
  auto at = [&](size_t k) { return k < in.size() ? in[k] : '\0'; };

  // The authority: "//" (any number of slashes and backslashes for a special scheme), then
  // credentials (kept as written), the host and the port.
  bool authority = false;
  if (file) {
    // Two slashes are taken here and a third begins the path, so "///a" after the scheme gives an
    // empty host and the path "/a".
    if (slash(at(i)) && slash(at(i + 1))) {
      i += 2;
      authority = true;
    } else {
      u.host = "";
    }
  } else if (special) {
    while (slash(at(i))) ++i;
    authority = true;
  } else if (at(i) == '/' && at(i + 1) == '/') {
    i += 2;
    authority = true;
  }

  if (authority) {
    size_t end = i;
    while (end < in.size() && !slash(in[end]) && in[end] != '?' && in[end] != '#') ++end;
    std::string_view auth = std::string_view(in).substr(i, end - i);
    // The last "@" splits, so "a@b@host" has the userinfo "a@b".
    if (size_t at_sign = auth.rfind('@'); at_sign != std::string_view::npos) {
      u.userinfo = std::string(auth.substr(0, at_sign));
      auth.remove_prefix(at_sign + 1);
      if (auth.empty()) return std::nullopt;  // credentials without a host
    }
    // The port follows the last ":" outside brackets.
    std::string_view host_text = auth;
    std::optional<std::string_view> port_text;
    bool brackets = false;
    // Brackets hide the colons of an IPv6 address: "[::1]:80" gives the host "[::1]" and the port
    // "80". A further colon after the split stays in the port text and fails the digit test.
    for (size_t k = 0; k < auth.size(); ++k) {
      if (auth[k] == '[') brackets = true;
      else if (auth[k] == ']') brackets = false;
      else if (auth[k] == ':' && !brackets) {
        host_text = auth.substr(0, k);
        port_text = auth.substr(k + 1);
        break;
      }
    }
    if (port_text && host_text.empty()) return std::nullopt;
    if (port_text && file) return std::nullopt;
    if (host_text.empty()) {
      if (special && !file) return std::nullopt;
      u.host = "";
    } else {
      auto host = parse_host(host_text, special);
      if (!host) return std::nullopt;
      u.host = file && *host == "localhost" ? std::string() : std::move(*host);
    }
    if (port_text && !port_text->empty()) {
      long port = 0;
      for (char c : *port_text) {
        if (!is_digit(c)) return std::nullopt;
        // Capped so a long row of digits can't overflow; 100000 still fails the range test below.
        port = std::min(port * 10 + (c - '0'), 100000L);
      }
      if (port > 65535) return std::nullopt;
      // A port equal to the scheme's default is left unset, so 443 with https looks the same as no
      // port.
      if (port != default_port.value_or(-1)) u.port = static_cast<int>(port);
    }
    i = end;
  }

  // The path: segments with "." and ".." resolved, or, for a scheme without "/" after its ":" and
  // no authority, one opaque text.
  const bool opaque = !special && !authority && at(i) != '/';
  if (opaque) {
    while (i < in.size() && in[i] != '?' && in[i] != '#') append_encoded(u.path, in[i++], Encode::c0);
  } else {
    std::vector<std::string> segments;
    // A special URL gets at least "/": with nothing left to read, the loop adds one empty segment.
    // Another scheme with an authority and nothing after it keeps an empty path.
    const bool has_path = special || (i < in.size() && in[i] != '?' && in[i] != '#');
    if (has_path) {
      if (slash(at(i))) ++i;
      std::string buffer;
      while (true) {
        const char c = at(i);
        const bool done = i >= in.size() || c == '?' || c == '#';
        if (done || slash(c)) {
          // At the root there is nothing to remove and ".." is dropped. A dot segment at the end
          // leaves an empty segment behind to keep the closing slash: "/a/b/.." becomes "/a/".
          if (is_double_dot(buffer)) {
            if (!segments.empty()) segments.pop_back();
            if (!slash(c)) segments.emplace_back();
          } else if (is_single_dot(buffer)) {
            if (!slash(c)) segments.emplace_back();
          } else {
            segments.push_back(std::move(buffer));
          }
          buffer.clear();
          if (done) break;
        } else {
          append_encoded(buffer, c, Encode::path);
        }
        ++i;
      }
    }
    for (const auto& s : segments) u.path += "/" + s;
  }

  if (at(i) == '?') {
    size_t end = in.find('#', i);
    if (end == std::string::npos) end = in.size();
    u.query = encoded(std::string_view(in).substr(i + 1, end - i - 1), special ? Encode::special_query : Encode::query);
    i = end;
  }
  if (at(i) == '#') u.fragment = encoded(std::string_view(in).substr(i + 1), Encode::fragment);
  return u;
}

// Empty segments are skipped, so "/a//b/" gives a and b; an opaque path gives none. The segments
// keep their percent-escapes.
std::vector<std::string> path_segments(const Url& u) {
  std::vector<std::string> out;
  if (u.path.empty() || u.path.front() != '/') return out;
  size_t start = 1;
  while (start <= u.path.size()) {
    size_t end = u.path.find('/', start);
    if (end == std::string::npos) end = u.path.size();
    if (end > start) out.emplace_back(u.path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

namespace {

// "+" as a space, then percent-escapes decoded (a "%" not followed by two hex digits stays), then
// made valid UTF-8.
std::string decode_component(std::string_view in) {
  // Plus signs go first: after decoding, a "+" that came from "%2B" would be turned into a space
  // as well.
  std::string spaced(in);
  std::replace(spaced.begin(), spaced.end(), '+', ' ');
  return base::percent_decode_utf8(spaced);
}

}  // namespace

// Splits at "&" and at the first "=" before decoding, so an escaped "%26" or "%3D" stays inside
// its name or value. "a=1&b=x=y&&c" gives a with 1, b with "x=y" and c with an empty value; empty
// pieces are dropped, while order and repeated names are kept.
Pairs form_pairs(std::string_view query) {
  Pairs pairs;
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    std::string_view piece = query.substr(start, end - start);
    if (!piece.empty()) {
      size_t eq = piece.find('=');
      std::string_view name = eq == std::string_view::npos ? piece : piece.substr(0, eq);
      std::string_view value = eq == std::string_view::npos ? std::string_view{} : piece.substr(eq + 1);
      pairs.emplace_back(decode_component(name), decode_component(value));
    }
    start = end + 1;
  }
  return pairs;
}

}  // namespace url
