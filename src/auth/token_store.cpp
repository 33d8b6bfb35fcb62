#include "auth/token_store.h"

// The session's object path, to close it when an operation's service goes (long part of libsecret,
// though still marked as subject to change).
#define SECRET_API_SUBJECT_TO_CHANGE 1
#include <libsecret/secret.h>

#include <atomic>
#include <mutex>

#include "auth/file_vault.h"
#include "base/log.h"
#include "base/runtime.h"
#include "config/identity.h"

namespace auth {
namespace {
constexpr const char* kTokenStoreTarget = "auth::token_store";

std::atomic<bool> g_unlock_refused{false};

std::string describe(const GError* e) { return e && e->message ? e->message : "unknown error"; }

// The lookup attributes: exactly these three, so items stored by earlier versions are found too.
GHashTable* lookup_attributes(const std::string& account) {
  GHashTable* t = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  g_hash_table_insert(t, g_strdup("service"), g_strdup(config::kIdentifier));
  g_hash_table_insert(t, g_strdup("username"), g_strdup(account.c_str()));
  g_hash_table_insert(t, g_strdup("target"), g_strdup(kSecretTarget));
  return t;
}

// Set once a Secret Service prompt went unanswered until the deadline: later operations of the
// process neither unlock nor create items (both would show the prompt again) and use the vault.
std::atomic<bool> prompt_unanswered{false};

// One token-store operation's Secret Service calls, run one after the other on a private main
// context of the calling thread with one deadline for all of them. An unlock prompt that nobody
// answers is dismissed at the deadline (cancelling a call dismisses its prompt), and a dismissed
// prompt ends its call at once, so no operation waits for a person for longer than the deadline.
//
// The operation has its own connection to the Secret Service (open_service). It is never libsecret's
// shared instance: that one would stay bound to the first operation's private main context, whose
// signals are never delivered again, so it would miss the keyring daemon going away and coming back
// and keep talking to the old one. When the operation ends, its encryption session is closed (without
// waiting for an answer), so the daemon does not keep one for every operation until the program ends.
class Calls {
 public:
  Calls() : context_(g_main_context_new()), cancellable_(g_cancellable_new()) {
    g_main_context_push_thread_default(context_);
    deadline_ = g_timeout_source_new(static_cast<guint>(secret_service_deadline().count()));
    g_source_set_callback(deadline_, on_deadline, this, nullptr);
    g_source_attach(deadline_, context_);
  }
  ~Calls() {
    close_service();
    g_source_destroy(deadline_);
    g_clear_pointer(&deadline_, g_source_unref);
    // Let finished calls run their clean-up before the context goes.
    if (!stuck_) {
      while (g_main_context_iteration(context_, FALSE)) {
      }
    }
    g_main_context_pop_thread_default(context_);
    // A call left behind may still refer to the context: it is then kept.
    if (!stuck_) g_clear_pointer(&context_, g_main_context_unref);
    g_clear_object(&cancellable_);
  }
  Calls(const Calls&) = delete;
  Calls& operator=(const Calls&) = delete;

  GCancellable* cancellable() const { return cancellable_; }
  bool timed_out() const { return timed_out_; }

  // Opens the operation's connection; null (and the reason in `error`) when the service cannot be
  // reached. The connection belongs to this operation and goes with it.
  SecretService* open_service(std::string& error);

  // Starts one call with `start(callback, data)` and runs the context until it answers; its result,
  // or null when the call did not even end after its cancellation (then nothing more is run here).
  template <class Start>
  GAsyncResult* run(Start start) {
    if (stuck_) return nullptr;
    auto* slot = new Slot;
    start(&Calls::on_done, slot);
    const gint64 give_up_after_cancel = 5 * G_TIME_SPAN_SECOND;
    gint64 cancelled_at = 0;
    while (!slot->result) {
      if (timed_out_ && !cancelled_at) cancelled_at = g_get_monotonic_time();
      if (cancelled_at && g_get_monotonic_time() - cancelled_at > give_up_after_cancel) {
        // The service did not honour the cancellation: leave the call (and its slot) behind.
        stuck_ = true;
        return nullptr;
      }
      g_main_context_iteration(context_, !cancelled_at);
      if (cancelled_at && !slot->result) g_usleep(10 * 1000);
    }
    GAsyncResult* result = slot->result;
    delete slot;
    return result;
  }

 private:
  struct Slot {
    GAsyncResult* result = nullptr;
  };
  static void on_done(GObject*, GAsyncResult* result, gpointer data) {
    static_cast<Slot*>(data)->result = G_ASYNC_RESULT(g_object_ref(result));
  }
  static gboolean on_deadline(gpointer data) {
    auto* self = static_cast<Calls*>(data);
    self->timed_out_ = true;
    prompt_unanswered = true;
    QLOG_WARN(kTokenStoreTarget, "the Secret Service did not answer in time (an unanswered unlock prompt?); giving up on it");
    g_cancellable_cancel(self->cancellable_);
    return G_SOURCE_REMOVE;
  }

  void close_service() {
    if (!service_) return;
    const gchar* session = secret_service_get_session_dbus_path(service_);
    GDBusProxy* proxy = G_DBUS_PROXY(service_);
    g_autofree gchar* owner = session ? g_dbus_proxy_get_name_owner(proxy) : nullptr;
    if (owner) {
      g_dbus_connection_call(g_dbus_proxy_get_connection(proxy), owner, session, "org.freedesktop.Secret.Session",
                             "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr,
                             nullptr);
    }
    g_clear_object(&service_);
  }

  GMainContext* context_;
  GCancellable* cancellable_;
  GSource* deadline_ = nullptr;
  SecretService* service_ = nullptr;
  bool timed_out_ = false;
  bool stuck_ = false;
};

std::string failure_of(const Calls& calls, const GError* e) {
  if (calls.timed_out()) return "the Secret Service did not answer in time";
  return describe(e);
}

// Runs one call whose outcome is yes or no; a failure's text goes to `error` when one is given.
template <class Start, class Finish>
bool call_succeeds(Calls& calls, Start start, Finish finish, std::string* error) {
  g_autoptr(GAsyncResult) r = calls.run(start);
  g_autoptr(GError) e = nullptr;
  const bool ok = r && finish(r, &e);
  if (!ok && error) *error = failure_of(calls, e);
  return ok;
}

SecretService* Calls::open_service(std::string& error) {
  g_autoptr(GAsyncResult) r = run([&](GAsyncReadyCallback cb, gpointer data) {
    secret_service_open(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, cancellable_, cb, data);
  });
  g_autoptr(GError) e = nullptr;
  close_service();
  service_ = r ? secret_service_open_finish(r, &e) : nullptr;
  if (!service_) error = failure_of(*this, e);
  return service_;
}

// Every item of the account, in every collection, into `found`; locked ones are unlocked first when
// `flags` asks for it (unless a prompt went unanswered before). False when the search failed.
bool search(Calls& calls, SecretService* service, const std::string& account, int flags, GList** found,
            std::string& error) {
  if (prompt_unanswered) flags &= ~SECRET_SEARCH_UNLOCK;
  g_autoptr(GHashTable) attrs = lookup_attributes(account);
  g_autoptr(GAsyncResult) r = calls.run([&](GAsyncReadyCallback cb, gpointer data) {
    secret_service_search(service, nullptr, attrs, static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | flags),
                          calls.cancellable(), cb, data);
  });
  g_autoptr(GError) e = nullptr;
  g_autolist(SecretItem) items = r ? secret_service_search_finish(service, r, &e) : nullptr;
  if (!r || e) {
    error = failure_of(calls, e);
    return false;
  }
  *found = g_steal_pointer(&items);
  return true;
}

bool delete_item(Calls& calls, SecretItem* item) {
  return call_succeeds(
      calls, [&](GAsyncReadyCallback cb, gpointer data) { secret_item_delete(item, calls.cancellable(), cb, data); },
      [&](GAsyncResult* r, GError** e) { return secret_item_delete_finish(item, r, e) != FALSE; }, nullptr);
}

std::optional<std::string> secret_read(const std::string& account) {
  Calls calls;
  std::string error;
  SecretService* service = calls.open_service(error);
  if (!service) return std::nullopt;
  g_autolist(SecretItem) items = nullptr;
  if (!search(calls, service, account, SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS, &items, error)) {
    return std::nullopt;
  }
  bool locked = false;
  for (GList* l = items; l; l = l->next) {
    auto* item = static_cast<SecretItem*>(l->data);
    if (secret_item_get_locked(item)) {
      locked = true;
      continue;
    }
    g_unlock_refused = false;
    g_autoptr(SecretValue) value = secret_item_get_secret(item);
    if (!value) continue;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    if (!bytes || !g_utf8_validate_len(bytes, length, nullptr)) continue;
    return std::string(bytes, length);
  }
  // The item is there but stayed locked: the unlock prompt was dismissed.
  if (locked) g_unlock_refused = true;
  return std::nullopt;
}

bool delete_items(Calls& calls, SecretService* service, const std::string& account) {
  std::string error;
  g_autolist(SecretItem) items = nullptr;
  if (!search(calls, service, account, SECRET_SEARCH_UNLOCK, &items, error)) return false;
  bool all = true;
  for (GList* l = items; l; l = l->next) {
    if (!delete_item(calls, static_cast<SecretItem*>(l->data))) all = false;
  }
  return all;
}

// Writes the token as the account's secret: into the existing item when there is one (further
// duplicates are removed so they cannot shadow it), else into a new item of the default collection.
bool secret_write(Calls& calls, SecretService* service, const std::string& account, const std::string& token,
                  std::string& error) {
  g_autoptr(SecretValue) value = secret_value_new(token.data(), static_cast<gssize>(token.size()), "text/plain");
  g_autolist(SecretItem) items = nullptr;
  if (!search(calls, service, account, SECRET_SEARCH_UNLOCK, &items, error)) return false;
  if (GList* first = items) {
    auto* item = static_cast<SecretItem*>(first->data);
    const bool stored = call_succeeds(
        calls,
        [&](GAsyncReadyCallback cb, gpointer data) {
          secret_item_set_secret(item, value, calls.cancellable(), cb, data);
        },
        [&](GAsyncResult* r, GError** e) { return secret_item_set_secret_finish(item, r, e) != FALSE; }, &error);
    if (!stored) return false;
    for (GList* l = first->next; l; l = l->next) delete_item(calls, static_cast<SecretItem*>(l->data));
    return true;
  }
  if (prompt_unanswered) {
    // Creating the item would ask to unlock the default collection again.
    error = "the Secret Service did not answer in time";
    return false;
  }
  g_autoptr(GHashTable) attrs = lookup_attributes(account);
  g_hash_table_insert(attrs, g_strdup("application"), g_strdup(kSecretApplication));
  std::string label = account + "@" + config::kIdentifier + ":" + kSecretTarget + " (" + config::kPackageName + " " +
                      config::kVersion + ")";
  // No schema: the item carries exactly its four attributes.
  return call_succeeds(
      calls,
      [&](GAsyncReadyCallback cb, gpointer data) {
        secret_service_store(service, nullptr, attrs, SECRET_COLLECTION_DEFAULT, label.c_str(), value,
                             calls.cancellable(), cb, data);
      },
      [&](GAsyncResult* r, GError** e) { return secret_service_store_finish(service, r, e) != FALSE; }, &error);
}

// The token's places are changed by one operation at a time.
std::mutex store_m;

std::optional<AuthError> store(const std::string& account, const std::string& token) {
  std::lock_guard lock(store_m);
  std::string failure;
  {
    Calls calls;
    std::string error;
    SecretService* service = calls.open_service(error);
    if (!service) {
      failure = "Credential store unavailable: " + error;
    } else if (secret_write(calls, service, account, token, error)) {
      g_unlock_refused = false;
      if (auto file = file_vault::path(account)) file_vault::remove_at(*file);
      return std::nullopt;
    } else {
      failure = "Could not save your session: " + error;
      // The token goes to the vault now, which the next read prefers; the older item is removed too
      // where the keyring lets it (not while locked, nor once it stopped answering).
      if (!calls.timed_out()) delete_items(calls, service, account);
    }
  }
  QLOG_WARN(kTokenStoreTarget, "the Secret Service could not keep the session; using the file vault");
  auto file = file_vault::path(account);
  if (file && file_vault::write_at(*file, token)) return std::nullopt;
  return AuthError::message(failure);
}

// A token in the vault file wins over the Secret Service's item, which is then not asked for (nor its
// unlock prompted). Only a store that fell back to the vault leaves the file, and the item beside it is
// then older: a store that reaches the Secret Service removes the file, but one that falls back cannot
// always remove the item (a locked keyring whose unlock was refused keeps it; one that did not answer
// in time is not asked).
std::optional<std::string> read(const std::string& account) {
  auto file = file_vault::path(account);
  if (auto from_vault = file ? file_vault::read_at(*file) : std::nullopt) return from_vault;
  return secret_read(account);
}

void clear(const std::string& account) {
  std::lock_guard lock(store_m);
  {
    Calls calls;
    std::string error;
    if (SecretService* service = calls.open_service(error)) delete_items(calls, service, account);
  }
  if (auto file = file_vault::path(account)) file_vault::remove_at(*file);
}

}  // namespace

std::chrono::milliseconds secret_service_deadline() { return rt::scaled(std::chrono::seconds(60)); }

bool unlock_refused() { return g_unlock_refused; }

TokenStore system_token_store(std::string account) {
  return TokenStore{
      [account] { return read(account); },
      [account](const std::string& token) { return store(account, token); },
      [account] { clear(account); },
  };
}

}  // namespace auth
