// The shared HTTP client: one libcurl multi handle driven by one thread of its own. Callers hand
// over fully configured transfers; answers go back through the run time's workers, or, for a caller
// that waits, straight from the client's thread (a waiting worker never depends on another worker).
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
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
#include "net/http.h"
#include "net/preferred.h"
#include "net/redirect.h"
#include "net/resolver.h"

// The public root certificates (PEM), pulled in from the build machine's bundle at build time.
extern "C" const char quorvane_root_certs[];
extern "C" const char quorvane_root_certs_end[];

namespace net {
namespace {

constexpr long kConnectTimeoutMs = 3000;
constexpr long kIdleConnectionSeconds = 90;
constexpr long kKeepAliveSeconds = 30;
// How long a waiting caller waits beyond the request's time-out for the answer to be handed over.
constexpr std::chrono::seconds kHandOverGrace{2};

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

struct Transfer {
  Request request;
  Done done;
  Completion completion = Completion::worker;
  Clock::time_point deadline;  // the request's time-out counts from the call, look-up included
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  curl_slist* resolve = nullptr;
  Response response;
  char error[CURL_ERROR_SIZE] = {};

  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
    curl_slist_free_all(resolve);
  }
};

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

// libcurl's callbacks are C callbacks: nothing may be thrown through them. A failure aborts the
// transfer, which then ends as a transport error.
size_t on_body(char* data, size_t size, size_t n, void* p) {
  try {
    static_cast<Transfer*>(p)->response.body.append(data, size * n);
    return size * n;
  } catch (...) {
    return 0;
  }
}

// Header lines of every answer on the way (1xx, redirects) arrive here; each status line starts a
// fresh set, so the last set is the final answer's.
size_t read_header(char* data, size_t size, size_t n, Transfer* t) {
  std::string_view line(data, size * n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.rfind("HTTP/", 0) == 0) {
    t->response.headers.clear();
    t->response.body.clear();
    return size * n;
  }
  if (line.empty()) {
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) return size * n;
    char* ip = nullptr;
    curl_easy_getinfo(t->easy, CURLINFO_PRIMARY_IP, &ip);
    t->response.peer_address = ip ? ip : "";
    if (t->request.remember_peer) remember(Address::parse(t->response.peer_address));
    return size * n;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return size * n;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  t->response.headers.emplace_back(base::ascii_lower(std::string(line.substr(0, colon))), std::string(value));
  return size * n;
}

size_t on_header(char* data, size_t size, size_t n, void* p) {
  try {
    return read_header(data, size, n, static_cast<Transfer*>(p));
  } catch (...) {
    return 0;
  }
}

class Client {
 public:
  Client() : pem_(root_certificates()) {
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
      ok = https || std::string_view(scheme) == "http";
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
    if (https) curl_easy_setopt(e, CURLOPT_PIPEWAIT, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, remaining_ms(t));
    curl_easy_setopt(e, CURLOPT_MAXAGE_CONN, kIdleConnectionSeconds);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPIDLE, kKeepAliveSeconds);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPINTVL, kKeepAliveSeconds);
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip, br");
    // Redirects are followed hop by hop by `start` (net/redirect.h), never by libcurl itself.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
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

 private:
  void run() {
    for (;;) {
      std::vector<std::unique_ptr<Transfer>> batch;
      {
        std::lock_guard lock(m_);
        batch.swap(incoming_);
      }
      for (auto& t : batch) {
        Transfer* raw = t.release();
        if (curl_multi_add_handle(multi_, raw->easy) != CURLM_OK) finish(raw, CURLE_FAILED_INIT);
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
    if (code != CURLE_OK) {
      deliver(std::move(t->done), t->completion, TransportError{t->error[0] ? t->error : curl_easy_strerror(code)});
      return;
    }
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    t->response.status = static_cast<int>(status);
    deliver(std::move(t->done), t->completion, std::move(t->response));
  }

  std::string pem_;
  curl_blob ca_{};
  CURLM* multi_ = nullptr;
  std::mutex m_;
  std::vector<std::unique_ptr<Transfer>> incoming_;
};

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

// The one client, built on first use; never released.
Client& api() {
  static Client* client = new Client;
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

}  // namespace net
