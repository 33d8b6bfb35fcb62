#include "shell/schemes.h"

#include <libsoup/soup.h>

#include <memory>

#include "assets/serve.h"
#include "base/guard.h"
#include "base/log.h"
#include "base/runtime.h"
#include "config/app_config.h"
#include "shell/file_stream.h"

namespace shell {
namespace {

// A scheme request belongs to the main thread: it is answered and released there only. Workers
// reach it through the responder, which hands the answer over with rt::complete_on_main.
rt::MainRef<WebKitURISchemeRequest> hold(WebKitURISchemeRequest* request) {
  return {WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), [](WebKitURISchemeRequest* r) { g_object_unref(r); }};
}

void finish(WebKitURISchemeRequest* request, SchemeResponse r) {
  const auto length = r.file ? static_cast<gint64>(r.file->length) : static_cast<gint64>(r.body.size());
  g_autoptr(GInputStream) stream = nullptr;
  if (r.file) {
    stream = file_range_stream_new(r.file);
  } else {
    g_autoptr(GBytes) bytes = body_bytes(std::move(r.body));
    stream = g_memory_input_stream_new_from_bytes(bytes);
  }
  g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(r.status), nullptr);
  if (!r.content_type.empty()) webkit_uri_scheme_response_set_content_type(response, r.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : r.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
}

// A request whose handler went away without answering fails as a network error in the page.
void finish_unanswered(WebKitURISchemeRequest* request) {
  g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "the request was not answered");
  webkit_uri_scheme_request_finish_error(request, error);
}

Responder make_responder(WebKitURISchemeRequest* request) {
  return rt::complete_on_main(hold(request), finish, finish_unanswered);
}

SchemeRequest read_head(WebKitURISchemeRequest* request) {
  SchemeRequest r;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  r.method = method ? method : "GET";
  r.uri = webkit_uri_scheme_request_get_uri(request);
  if (SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter it;
    soup_message_headers_iter_init(&it, h);
    const char *name, *value;
    while (soup_message_headers_iter_next(&it, &name, &value)) r.headers.emplace_back(name, value);
  }
  return r;
}

// Hands a complete request to its scheme's handler. The handler is the scheme's code, called from a
// C callback: a fault there answers the request with a server error instead of crossing into WebKit.
void dispatch(SchemeEntry* entry, SchemeRequest request, Responder respond) {
  const bool handled = base::guard("shell", false, [&] {
    entry->handler(std::move(request), respond);
    return true;
  });
  if (!handled) respond(SchemeResponse{.status = 500, .content_type = "text/plain", .headers = {}, .body = "internal error"});
}

// A request with a body (an upload from a File or Blob) is read asynchronously, chunk by chunk, before
// its handler runs, so a large or slow body never holds the main loop. At most the scheme's limit is
// kept: past it reading stops and the handler gets the request marked as too large.
constexpr gsize kBodyChunk = 256 * 1024;

struct BodyRead {
  SchemeEntry* entry;
  SchemeRequest request;
  Responder respond;
  GInputStream* source;
  ~BodyRead() {
    g_input_stream_close(source, nullptr, nullptr);
    g_clear_object(&source);
  }
};

void read_body_chunk(std::unique_ptr<BodyRead> read);

void on_body_chunk(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<BodyRead> read(static_cast<BodyRead*>(data));
  g_autoptr(GError) error = nullptr;
  g_autoptr(GBytes) bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
  if (!bytes) {
    QLOG_WARN("shell", std::string("a request body could not be read: ") + (error ? error->message : "unknown error"));
    return;  // the last copy of the responder goes: the request fails as unanswered
  }
  gsize size = 0;
  const char* chunk = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  base::guard("shell", [&] {
    auto& body = read->request.body;
    if (size == 0) {
      dispatch(read->entry, std::move(read->request), std::move(read->respond));
    } else if (size > read->entry->options.max_body - body.size()) {
      // Nothing more is read or kept; the handler refuses the request.
      body = std::string();
      read->request.body_too_large = true;
      dispatch(read->entry, std::move(read->request), std::move(read->respond));
    } else {
      body.append(chunk, size);
      read_body_chunk(std::move(read));
    }
  });
}

void read_body_chunk(std::unique_ptr<BodyRead> read) {
  GInputStream* source = read->source;
  g_input_stream_read_bytes_async(source, kBodyChunk, G_PRIORITY_DEFAULT, nullptr, on_body_chunk, read.release());
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* entry = static_cast<SchemeEntry*>(data);
  // Nothing crosses into WebKit; a responder made before a fault answers as unanswered.
  base::guard("shell", [&] {
    Responder respond = make_responder(request);
    SchemeRequest head = read_head(request);
    GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
    if (!body) {
      dispatch(entry, std::move(head), std::move(respond));
      return;
    }
    read_body_chunk(std::unique_ptr<BodyRead>(new BodyRead{entry, std::move(head), std::move(respond), body}));
  });
}

}  // namespace

GBytes* body_bytes(std::string body) {
  auto* owned = new std::string(std::move(body));
  return g_bytes_new_with_free_func(owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); },
                                    owned);
}

void register_schemes_in(WebKitWebContext* context) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (auto& entry : registered_schemes()) {
    webkit_web_context_register_uri_scheme(context, entry.name.c_str(), on_scheme_request, &entry, nullptr);
    if (entry.options.secure) webkit_security_manager_register_uri_scheme_as_secure(security, entry.name.c_str());
    if (entry.options.cors_enabled) webkit_security_manager_register_uri_scheme_as_cors_enabled(security, entry.name.c_str());
    if (entry.options.local) webkit_security_manager_register_uri_scheme_as_local(security, entry.name.c_str());
  }
}

void serve_embedded(SchemeRequest request, Responder respond) {
  rt::spawn([request = std::move(request), respond = std::move(respond)] {
    auto r = assets::serve(assets::embedded(), request.uri, config::kContentOrigin, config::content_security_policy());
    SchemeResponse out;
    out.status = r.status;
    out.content_type = r.content_type;
    out.headers.emplace_back("Access-Control-Allow-Origin", std::string(config::kContentOrigin));
    if (r.content_security_policy) out.headers.emplace_back("Content-Security-Policy", *r.content_security_policy);
    out.body = std::move(r.body);
    respond(std::move(out));
  });
}

}  // namespace shell
