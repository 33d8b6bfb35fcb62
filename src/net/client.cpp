// The HTTP clients: each one libcurl multi handle driven by one thread of its own, with one transfer
// code path for both. Callers hand over fully configured transfers; whole answers go back through
// the run time's workers, or, for a caller that waits, straight from the client's thread (a waiting
// worker never depends on another worker); streamed bodies go through a bounded queue that the
// reader drains.
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>

#include "base/fatal.h"
#include "base/log.h"
#include "base/runtime.h"
#include "base/text.h"
#include "config/identity.h"
#include "net/address.h"
#include "net/coding.h"
#include "net/http.h"
#include "net/preferred.h"
#include "net/redirect.h"
#include "net/resolver.h"

// The public root certificates (PEM), pulled in from the build machine's bundle at build time.
extern "C" const char quorvane_root_certs[];
extern "C" const char quorvane_root_certs_end[];

namespace net {
namespace {

constexpr long kIdleConnectionSeconds = 90;
constexpr long kKeepAliveSeconds = 30;

// How long a connection of the service client may stay idle and still carry the next request. A
// connection shows it is alive only by answering: one that has carried no answer for the keep-alive
// interval may have been dropped on the way without a word (a router's table, a suspended laptop),
// and a request sent on it would wait out its whole time-out. Such a connection is closed instead,
// and the request opens a fresh one. (The HTTP/2 keep-alive ping that would prove an idle
// connection alive is out of reach here: this libcurl sends upkeep pings only for connections of a
// handle that runs its own transfers, not for a shared multi handle, and never closes a connection
// whose ping goes unanswered.)
long service_reuse_seconds() {
  const auto ms = rt::scaled(std::chrono::seconds(kKeepAliveSeconds)).count();
  return std::max<long>(1, static_cast<long>(ms / 1000));
}
// How long a waiting caller waits beyond the request's time-out for the answer to be handed over.
constexpr std::chrono::seconds kHandOverGrace{2};

// What differs between the service client and the offline client.
struct Settings {
  long connect_timeout_ms;
  const char* accept_encoding;
  bool service;  // HTTP/2 preferred, https never redirected to http, the preferred address first
};
constexpr Settings kServiceSettings{3000, "gzip, br", true};
constexpr Settings kOfflineSettings{10000, "gzip,br", false};

// A streamed body: at most this much waits for the reader before the transfer pauses.
constexpr size_t kQueueLimit = 4u << 20;
// Larger receive buffers for downloads: fewer, larger chunks.
constexpr long kStreamBufferSize = 256 * 1024;

std::string root_certificates() {
  std::string pem(quorvane_root_certs, quorvane_root_certs_end);
#ifdef QUORVANE_TEST_HOOKS
  // Test builds may trust one more authority, for loopback TLS servers.
  if (const char* extra = std::getenv("QUORVANE_TEST_CA_FILE"); extra && *extra) {
    std::ifstream in(extra, std::ios::binary);
    pem += '\n';
    pem.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
#endif
  return pem;
}

bool is_token(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s) {
    if (std::isalnum(c)) continue;
    if (std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) == std::string_view::npos) return false;
  }
  return true;
}

bool is_field_value(std::string_view s) {
  for (unsigned char c : s) {
    if (c == '\r' || c == '\n' || c == '\0') return false;
  }
  return true;
}

using Clock = std::chrono::steady_clock;
using Done = std::function<void(Result)>;

// Where a transfer's completion runs: on a worker of the run time (callbacks that may do real work),
// or on the client's own thread (a hand-over to a waiting caller, which must not wait for a worker).
enum class Completion { worker, client_thread };

}  // namespace

// The shared part of a streamed transfer, between the client's thread and the reader.
struct Stream::State {
  std::mutex m;
  std::condition_variable cv;
  bool has_head = false;
  Head head;
  std::deque<std::string> queue;
  size_t queued = 0;
  bool paused = false;     // the transfer waits for the queue to drain
  bool resuming = false;   // a resume has been asked of the client's thread
  bool finished = false;
  Wait outcome = Wait::end;
  std::atomic<bool> aborted{false};
  class Client* client = nullptr;      // set before the transfer starts
  struct Transfer* transfer = nullptr;  // the live transfer; touched by the client's thread only
};

struct Transfer {
  Request request;
  Done done;
  Completion completion = Completion::worker;
  Clock::time_point deadline;  // the request's time-out counts from the call, look-up included
  std::shared_ptr<Stream::State> stream;  // set for streamed bodies
  bool redirect_pending = false;          // the answer being read is a redirect with a location
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  curl_slist* resolve = nullptr;
  Response response;
  bool too_large = false;  // the body went past the request's limit; the transfer was stopped
  // The final answer's content codings, undone here: libcurl would take a coded body cut off by a
  // closing connection for a whole one.
  std::unique_ptr<BodyDecoder> decoder;
  std::string coding_error;  // the answer's coding cannot be decoded, or its bytes are not valid
  char error[CURL_ERROR_SIZE] = {};

  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
    curl_slist_free_all(resolve);
  }
};

namespace {

void deliver(Done done, Completion completion, Result result) {
  if (completion == Completion::worker) {
    rt::spawn([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
    return;
  }
  try {
    done(std::move(result));
  } catch (const std::exception& e) {
    QLOG_ERROR("net", std::string("a request's completion failed: ") + e.what());
  } catch (...) {
    QLOG_ERROR("net", "a request's completion failed");
  }
}

// The time left before `t`'s deadline, at least 1 ms (0 would mean "no time-out" to libcurl).
long remaining_ms(const Transfer& t) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t.deadline - Clock::now()).count();
  return std::max<long>(1, static_cast<long>(left));
}

// Hands the body's bytes, as received, to `sink` decoded; false (and the reason kept) when they
// cannot be decoded or the sink stopped.
bool decode_into(Transfer& t, std::string_view received, const BodyDecoder::Sink& sink) {
  if (!t.coding_error.empty()) return false;
  if (!t.decoder) return sink(received);
  bool stopped = false;
  const bool ok = t.decoder->feed(received, [&](std::string_view decoded) {
    if (sink(decoded)) return true;
    stopped = true;
    return false;
  });
  if (!ok && !stopped) t.coding_error = "the answer's body is not valid for its content coding";
  return ok;
}

// libcurl's callbacks are C callbacks: nothing may be thrown through them. A failure aborts the
// transfer, which then ends as a transport error.
size_t on_body(char* data, size_t size, size_t n, void* p) {
  try {
    auto* t = static_cast<Transfer*>(p);
    const std::string_view received(data, size * n);
    if (!t->stream) {
      const bool kept = decode_into(*t, received, [t](std::string_view decoded) {
        if (decoded.size() > t->request.max_body - t->response.body.size()) {
          t->too_large = true;
          return false;  // ends the transfer; nothing above the limit is kept
        }
        t->response.body.append(decoded);
        return true;
      });
      return kept ? size * n : 0;
    }
    auto& s = *t->stream;
    if (s.aborted.load()) return 0;  // ends the transfer with a write error
    {
      std::lock_guard lock(s.m);
      if (s.queued >= kQueueLimit) {
        s.paused = true;
        return CURL_WRITEFUNC_PAUSE;  // the same bytes come again after the resume
      }
    }
    // Only this thread adds to the queue: it has room for these bytes, decoded off the lock. The
    // decoded pieces stay separate chunks, as they come out of the decoder.
    std::vector<std::string> chunks;
    const bool decoded = decode_into(*t, received, [&chunks](std::string_view piece) {
      chunks.emplace_back(piece);
      return true;
    });
    if (!decoded) return 0;
    if (chunks.empty()) return size * n;
    std::lock_guard lock(s.m);
    for (auto& chunk : chunks) {
      s.queued += chunk.size();
      s.queue.push_back(std::move(chunk));
    }
    s.cv.notify_all();
    return size * n;
  } catch (...) {
    return 0;
  }
}

// The length a streamed body will have as delivered: the answer's Content-Length, unless the body
// is coded (the client decodes it) or chunked.
std::uint64_t delivered_length(const Headers& headers) {
  std::uint64_t length = 0;
  for (const auto& [name, value] : headers) {
    if (name == "content-encoding" && !value.empty() && base::ascii_lower(value) != "identity") return 0;
    if (name == "transfer-encoding") return 0;
    if (name == "content-length") {
      char* end = nullptr;
      errno = 0;
      unsigned long long v = std::strtoull(value.c_str(), &end, 10);
      if (errno || end == value.c_str() || *end || value.front() == '-') return 0;
      length = v;
    }
  }
  return length;
}

// Header lines of every answer on the way (1xx, redirects) arrive here; each status line starts a
// fresh set, so the last set is the final answer's.
size_t read_header(char* data, size_t size, size_t n, Transfer* t) {
  std::string_view line(data, size * n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.rfind("HTTP/", 0) == 0) {
    t->response.headers.clear();
    t->response.body.clear();
    t->redirect_pending = false;
    t->decoder.reset();
    t->coding_error.clear();
    return size * n;
  }
  if (line.empty()) {
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) return size * n;
    std::vector<std::string> codings;
    for (const auto& [name, value] : t->response.headers) {
      if (name == "content-encoding") codings.push_back(value);
    }
    t->decoder = BodyDecoder::for_codings(codings, t->coding_error);
    char* ip = nullptr;
    curl_easy_getinfo(t->easy, CURLINFO_PRIMARY_IP, &ip);
    t->response.peer_address = ip ? ip : "";
    if (t->request.remember_peer) remember(Address::parse(t->response.peer_address));
    // A streamed answer's head is out once it is the final answer: not a redirect that the client
    // follows (libcurl follows every 3xx that names a location).
    if (t->stream && !t->redirect_pending) {
      auto& s = *t->stream;
      std::lock_guard lock(s.m);
      s.head = Head{static_cast<int>(status), delivered_length(t->response.headers)};
      s.has_head = true;
      s.cv.notify_all();
    }
    return size * n;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return size * n;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  std::string name = base::ascii_lower(std::string(line.substr(0, colon)));
  if (name == "location") {
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 300 && status < 400) t->redirect_pending = true;
  }
  t->response.headers.emplace_back(std::move(name), std::string(value));
  return size * n;
}

size_t on_header(char* data, size_t size, size_t n, void* p) {
  try {
    return read_header(data, size, n, static_cast<Transfer*>(p));
  } catch (...) {
    return 0;
  }
}

}  // namespace

class Client {
 public:
  explicit Client(Settings settings) : settings_(settings), pem_(root_certificates()) {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) base::fatal("http client");
    multi_ = curl_multi_init();
    if (!multi_) base::fatal("http client");
    curl_multi_setopt(multi_, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    ca_.data = pem_.data();
    ca_.len = pem_.size();
    ca_.flags = CURL_BLOB_NOCOPY;
    try {
      std::thread([this] { run(); }).detach();
    } catch (...) {
      base::fatal("failed to spawn thread");
    }
  }

  // Builds the transfer's handle; an error text when the request cannot be sent at all.
  std::optional<std::string> prepare(Transfer& t, std::string& host, long& port, bool& https) {
    const Request& r = t.request;
    if (!is_token(r.method)) return "bad request method";
    for (const auto& [name, value] : r.headers) {
      if (!is_token(name) || !is_field_value(value)) return "bad request header";
    }
    CURLU* u = curl_url();
    if (!u) base::fatal("http client");
    char *scheme = nullptr, *h = nullptr, *p = nullptr;
    bool ok = curl_url_set(u, CURLUPART_URL, r.url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
              curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
              curl_url_get(u, CURLUPART_HOST, &h, 0) == CURLUE_OK &&
              curl_url_get(u, CURLUPART_PORT, &p, CURLU_DEFAULT_PORT) == CURLUE_OK;
    if (ok) {
      https = std::string_view(scheme) == "https";
      ok = https || (std::string_view(scheme) == "http" && !r.https_only);
      host = h;
      port = std::atol(p);
    }
    curl_free(scheme);
    curl_free(h);
    curl_free(p);
    curl_url_cleanup(u);
    if (!ok) return "bad request URL";

    CURL* e = t.easy = curl_easy_init();
    if (!e) base::fatal("http client");
    curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.error);
    curl_easy_setopt(e, CURLOPT_USERAGENT, config::kUserAgent);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_2TLS);
    if (https && settings_.service) curl_easy_setopt(e, CURLOPT_PIPEWAIT, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, settings_.connect_timeout_ms);
    // A request without a time-out (a download) has none overall; 0 tells libcurl so.
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, r.timeout.count() == 0 ? 0L : remaining_ms(t));
    if (t.stream) {
      curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kStreamBufferSize);
    } else {
      // An announced length above the limit is refused before the body arrives.
      curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(r.max_body));
    }
    curl_easy_setopt(e, CURLOPT_MAXAGE_CONN, settings_.service ? service_reuse_seconds() : kIdleConnectionSeconds);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPIDLE, kKeepAliveSeconds);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPINTVL, kKeepAliveSeconds);
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, settings_.accept_encoding);
    // Announced, but undone by the transfer itself (decode_into), which can tell a cut-off coded body.
    curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    if (settings_.service) {
      // Service redirects are followed hop by hop by `start` (net/redirect.h), never by libcurl itself.
      curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    } else {
      // Downloads: at most 10 redirects, to http or https, or to https only when the request says so.
      curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
      curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(redirect::kMaxHops));
      curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, r.https_only ? "https" : "http,https");
    }
    // Only the compiled-in roots: no system bundle or directory.
    curl_easy_setopt(e, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &ca_);
    curl_easy_setopt(e, CURLOPT_PROXY_CAINFO, nullptr);
    curl_easy_setopt(e, CURLOPT_PROXY_CAPATH, nullptr);
    curl_easy_setopt(e, CURLOPT_PROXY_CAINFO_BLOB, &ca_);
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);

    bool has_content_type = false;
    for (const auto& [name, value] : r.headers) {
      if (base::ascii_lower(name) == "content-type") has_content_type = true;
      // "name;" is libcurl's way to send a header with an empty value.
      t.headers = curl_slist_append(t.headers, (value.empty() ? name + ";" : name + ": " + value).c_str());
    }
    t.headers = curl_slist_append(t.headers, "Expect:");
    const bool with_body = !(r.method == "GET" || r.method == "HEAD") || !r.body.empty();
    if (with_body && !has_content_type) t.headers = curl_slist_append(t.headers, "Content-Type:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);

    if (r.method == "HEAD") {
      curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (r.method == "POST") {
      curl_easy_setopt(e, CURLOPT_POST, 1L);
    } else if (r.method != "GET" || with_body) {
      curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    }
    if (with_body && r.method != "HEAD") {
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.data());
    }
    return std::nullopt;
  }

  void submit(std::unique_ptr<Transfer> t) {
    {
      std::lock_guard lock(m_);
      incoming_.push_back(std::move(t));
    }
    curl_multi_wakeup(multi_);
  }

  // Asks the client's thread to resume (the reader drained the queue) or to drop a streamed transfer.
  void control(std::shared_ptr<Stream::State> s) {
    {
      std::lock_guard lock(m_);
      controls_.push_back(std::move(s));
    }
    curl_multi_wakeup(multi_);
  }

 private:
  void run() {
    for (;;) {
      std::vector<std::unique_ptr<Transfer>> batch;
      std::vector<std::shared_ptr<Stream::State>> controls;
      {
        std::lock_guard lock(m_);
        batch.swap(incoming_);
        controls.swap(controls_);
      }
      for (auto& t : batch) {
        Transfer* raw = t.release();
        if (raw->stream) raw->stream->transfer = raw;
        if (curl_multi_add_handle(multi_, raw->easy) != CURLM_OK) finish(raw, CURLE_FAILED_INIT);
      }
      for (auto& s : controls) {
        Transfer* t = s->transfer;
        if (!t) continue;  // already finished
        if (s->aborted.load()) {
          curl_multi_remove_handle(multi_, t->easy);
          finish(t, CURLE_ABORTED_BY_CALLBACK);
          continue;
        }
        {
          std::lock_guard lock(s->m);
          s->paused = false;
          s->resuming = false;
        }
        // May deliver the held bytes at once, and pause again.
        curl_easy_pause(t->easy, CURLPAUSE_CONT);
      }
      int running = 0;
      curl_multi_perform(multi_, &running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Transfer* t = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
        CURLcode code = msg->data.result;
        curl_multi_remove_handle(multi_, msg->easy_handle);
        finish(t, code);
      }
      curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
  }

  static void finish(Transfer* raw, CURLcode code) {
    std::unique_ptr<Transfer> t(raw);
    if (t->stream) {
      auto& s = *t->stream;
      s.transfer = nullptr;
      long status = 0;
      curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
      std::lock_guard lock(s.m);
      if (code == CURLE_OK && !s.has_head) {
        s.head = Head{static_cast<int>(status), delivered_length(t->response.headers)};
        s.has_head = true;
      }
      s.finished = true;
      // A coded body that ends before its coded stream does was cut off on the way.
      const bool cut_off = code == CURLE_PARTIAL_FILE || (code == CURLE_OK && t->decoder && !t->decoder->complete());
      s.outcome = cut_off ? Stream::Wait::incomplete : code == CURLE_OK ? Stream::Wait::end : Stream::Wait::failed;
      s.cv.notify_all();
      return;
    }
    if (t->too_large || code == CURLE_FILESIZE_EXCEEDED) {
      deliver(std::move(t->done), t->completion,
              TransportError{"the answer is larger than " + std::to_string(t->request.max_body) + " bytes"});
      return;
    }
    if (code != CURLE_OK) {
      const std::string message = !t->coding_error.empty() ? t->coding_error
                                  : t->error[0]             ? std::string(t->error)
                                                            : std::string(curl_easy_strerror(code));
      deliver(std::move(t->done), t->completion, TransportError{message});
      return;
    }
    if (t->decoder && !t->decoder->complete()) {
      deliver(std::move(t->done), t->completion, TransportError{"the answer's coded body was cut off"});
      return;
    }
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    t->response.status = static_cast<int>(status);
    deliver(std::move(t->done), t->completion, std::move(t->response));
  }

  Settings settings_;
  std::string pem_;
  curl_blob ca_{};
  CURLM* multi_ = nullptr;
  std::mutex m_;
  std::vector<std::unique_ptr<Transfer>> incoming_;
  std::vector<std::shared_ptr<Stream::State>> controls_;
};

namespace {

// "host:port:addr,[v6addr],..." for CURLOPT_RESOLVE, in the order to try.
std::string resolve_entry(const std::string& host, long port, const std::vector<Address>& addresses) {
  std::string entry = host + ":" + std::to_string(port) + ":";
  for (size_t i = 0; i < addresses.size(); ++i) {
    if (i) entry += ',';
    if (addresses[i].v6) entry += '[';
    entry += addresses[i].text();
    if (addresses[i].v6) entry += ']';
  }
  return entry;
}

bool is_ip_literal(const std::string& host) {
  if (host.size() > 2 && host.front() == '[') return true;
  return Address::parse(host).has_value();
}

// The clients, each built on first use; never released.
Client& api() {
  static Client* client = new Client(kServiceSettings);
  return *client;
}
Client& offline() {
  static Client* client = new Client(kOfflineSettings);
  return *client;
}

void start_hop(Request request, Done done, Completion completion) {
  Client& client = api();
  auto t = std::make_unique<Transfer>();
  t->deadline = Clock::now() + request.timeout;
  t->request = std::move(request);
  t->done = std::move(done);
  t->completion = completion;
  std::string host;
  long port = 0;
  bool https = false;
  if (auto error = client.prepare(*t, host, port, https)) {
    deliver(std::move(t->done), completion, TransportError{*error});
    return;
  }
  if (is_ip_literal(host)) {
    client.submit(std::move(t));
    return;
  }
  // The system look-up blocks; it runs on the blocking pool, never on the client's thread.
  // The transfer's handle points into it, so it moves only as a pointer.
  rt::spawn_blocking([raw = t.release(), host, port, &client] {
    std::unique_ptr<Transfer> owned(raw);
    if (auto addresses = resolve(host)) {
      owned->resolve = curl_slist_append(nullptr, resolve_entry(host, port, *addresses).c_str());
      curl_easy_setopt(owned->easy, CURLOPT_RESOLVE, owned->resolve);
    }
    if (Clock::now() >= owned->deadline) {
      deliver(std::move(owned->done), owned->completion, TransportError{"the request timed out"});
      return;
    }
    // The look-up took part of the request's time.
    curl_easy_setopt(owned->easy, CURLOPT_TIMEOUT_MS, remaining_ms(*owned));
    // Without an answer here libcurl looks the name up itself (or leaves it to a proxy), and a name
    // that nobody can resolve ends as a transport error.
    client.submit(std::move(owned));
  });
}

// One request with the redirects that net/redirect.h allows: each hop is a transfer of its own, all
// within the first request's time-out; an answer that is not followed is the answer.
void follow(Request request, Done done, Completion completion, std::shared_ptr<const Request> first,
            Clock::time_point deadline, int hops) {
  auto current = std::make_shared<const Request>(request);
  auto on_answer = [current, first, deadline, hops, completion, done = std::move(done)](Result result) mutable {
    if (auto* response = std::get_if<Response>(&result)) {
      std::string location;
      for (const auto& [name, value] : response->headers) {
        if (name == "location") location = value;
      }
      auto decision = redirect::next(*first, *current, response->status, location, hops);
      if (auto* refused = std::get_if<redirect::Refused>(&decision)) {
        done(TransportError{refused->message});
        return;
      }
      if (auto* next = std::get_if<Request>(&decision)) {
        if (Clock::now() >= deadline) {
          done(TransportError{"the request timed out"});
          return;
        }
        next->timeout = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        follow(std::move(*next), std::move(done), completion, first, deadline, hops + 1);
        return;
      }
    }
    done(std::move(result));
  };
  start_hop(std::move(request), std::move(on_answer), completion);
}

void start(Request request, Done done, Completion completion) {
  auto first = std::make_shared<const Request>(request);
  const auto deadline = Clock::now() + request.timeout;
  follow(std::move(request), std::move(done), completion, std::move(first), deadline, 0);
}

}  // namespace

void send(Request request, std::function<void(Result)> done) {
  start(std::move(request), std::move(done), Completion::worker);
}

Result send_and_wait(Request request) {
  // The answer is handed over on the client's thread, so the wait needs no other worker: with every
  // worker waiting here, answers still arrive. The wait itself is bounded by the request's own
  // time-out, plus a little for the hand-over.
  const auto bound = request.timeout + kHandOverGrace;
  rt::Oneshot<Result> answer;
  start(std::move(request), [answer](Result r) { answer.send(std::move(r)); }, Completion::client_thread);
  if (auto r = answer.recv_for(std::chrono::duration_cast<std::chrono::milliseconds>(bound))) return std::move(*r);
  answer.close();
  return TransportError{"the request timed out"};
}

bool is_sendable_web_url(const std::string& url) {
  CURLU* u = curl_url();
  if (!u) base::fatal("http client");
  char* scheme = nullptr;
  char* host = nullptr;
  bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK && *host &&
            (std::string_view(scheme) == "http" || std::string_view(scheme) == "https");
  curl_free(scheme);
  curl_free(host);
  curl_url_cleanup(u);
  return ok;
}

Stream::Stream(std::shared_ptr<State> state) : state_(std::move(state)) {}

Stream::~Stream() { abort(); }

void Stream::abort() {
  if (state_->aborted.exchange(true)) return;
  bool live = false;
  {
    std::lock_guard lock(state_->m);
    live = !state_->finished;
  }
  if (live && state_->client) state_->client->control(state_);
}

Stream::Wait Stream::wait_head(std::chrono::milliseconds timeout) {
  std::unique_lock lock(state_->m);
  state_->cv.wait_for(lock, timeout, [&] { return state_->has_head || state_->finished; });
  if (state_->has_head) {
    head_ = state_->head;
    return Wait::ready;
  }
  return state_->finished ? Wait::failed : Wait::pending;
}

Stream::Wait Stream::next(std::chrono::milliseconds timeout, std::string& chunk) {
  std::unique_lock lock(state_->m);
  state_->cv.wait_for(lock, timeout, [&] { return !state_->queue.empty() || state_->finished; });
  if (state_->queue.empty()) {
    if (!state_->finished) return Wait::pending;
    return state_->aborted.load() ? Wait::failed : state_->outcome;
  }
  chunk = std::move(state_->queue.front());
  state_->queue.pop_front();
  state_->queued -= chunk.size();
  // A paused transfer resumes once half the queue has drained.
  if (state_->paused && !state_->resuming && state_->queued <= kQueueLimit / 2 && state_->client) {
    state_->resuming = true;
    lock.unlock();
    state_->client->control(state_);
  }
  return Wait::ready;
}

std::unique_ptr<Stream> open_stream(Request request) {
  Client& client = offline();
  auto state = std::make_shared<Stream::State>();
  auto t = std::make_unique<Transfer>();
  request.method = "GET";
  request.body.clear();
  request.remember_peer = false;
  t->deadline = Clock::now() + request.timeout;
  t->request = std::move(request);
  t->stream = state;
  std::string host;
  long port = 0;
  bool https = false;
  if (client.prepare(*t, host, port, https)) {
    std::lock_guard lock(state->m);
    state->finished = true;
    state->outcome = Stream::Wait::failed;
    return std::make_unique<Stream>(state);
  }
  state->client = &client;
  // The system resolver, run by libcurl off the client's thread.
  client.submit(std::move(t));
  return std::make_unique<Stream>(state);
}

}  // namespace net
