// HTTP requests of the pages, sent by the host with libcurl in three steps:
//   fetch {clientConfig: {method, url, headers, data, connectTimeout,
//          maxRedirections}}                      -> request id
//   fetch_send {rid}      -> {status, statusText, url, headers, rid: body id}
//   fetch_read_body {rid} -> the body as base64 text
//   fetch_cancel {rid}    -> stops a request that is waiting or on its way
// Every address, the first and each redirect target, must pass the grant's
// address scope before anything is sent: https anywhere, plain http only to
// "localhost" and "127.0.0.1", and "localhost" is always reached on loopback.
// Redirects are followed as browsers do: a redirect to another origin drops
// the credentials headers, and a 303 (a 301 or 302 after POST) goes on as a
// GET without body. Requests run on the shell task runtime; a response body
// waits for its page until it is read, the page goes, or the time-out passes;
// at exit running requests are cancelled and joined.
#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/steady_timer.hpp>
#include <cctype>
#include <map>
#include <mutex>

#include "app/runtime.h"
#include "shell/plugins/desktop_plugins.h"

namespace velmor {
namespace {

// Largest response body held in memory, 64 MiB. on_body enforces it while data arrives, so an
// oversized response is stopped early.
constexpr std::size_t kBodyLimit = 64 * 1024 * 1024;

struct ParsedUrl {
  std::string scheme, host, port, text;

  bool same_origin(const ParsedUrl& other) const {
    return scheme == other.scheme && host == other.host && port == other.port;
  }
};

using Headers = std::vector<std::pair<std::string, std::string>>;

// Header names are compared without regard to case, as HTTP defines them, so "authorization" is
// dropped as well as "Authorization".
void drop_headers(Headers& headers, std::initializer_list<const char*> names) {
  std::erase_if(headers, [&](const auto& header) {
    return std::any_of(names.begin(), names.end(),
                       [&](const char* name) { return strcasecmp(header.first.c_str(), name) == 0; });
  });
}

std::optional<ParsedUrl> parse_url(const std::string& text) {
  CURLU* u = curl_url();
  if (!u) return std::nullopt;
  std::optional<ParsedUrl> out;
  if (curl_url_set(u, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK) {
    // All four start as null because the chain below stops at the first failure, and curl_free
    // accepts the null pointers that remain.
    char *scheme = nullptr, *host = nullptr, *port = nullptr, *full = nullptr;
    if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_URL, &full, 0) == CURLUE_OK) {
      std::string h = host;
      std::transform(h.begin(), h.end(), h.begin(), [](unsigned char c) { return char(std::tolower(c)); });
      out = ParsedUrl{scheme, h, port, full};
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    curl_free(full);
  }
  curl_url_cleanup(u);
  return out;
}

// "scheme://host[:port]" with "*" standing for any host or port; an omitted
// port admits any port, and paths and queries are not narrowed.
bool pattern_admits(const std::string& pattern, const ParsedUrl& url) {
  const auto sep = pattern.find("://");
  if (sep == std::string::npos) return false;
  // Scheme, host and port are compared as exact text. Since the address was lowered, a pattern
  // with capitals in its host matches nothing, and "*" counts only as the whole host or port, not
  // as part of one.
  if (pattern.substr(0, sep) != url.scheme) return false;
  std::string authority = pattern.substr(sep + 3);
  authority = authority.substr(0, authority.find('/'));
  std::string host = authority, port = "*";
  if (auto colon = authority.rfind(':'); colon != std::string::npos && authority.front() != '[') {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  return (host == "*" || host == url.host) && (port == "*" || port == url.port);
}

// A deny entry in any scope refuses at once, even if an earlier scope already allowed the address.
// With no matching allow entry the answer is false, so an empty scope list admits nothing. Entries
// without a text "url" are ignored.
bool url_in_scope(const ParsedUrl& url, const std::vector<const acl::ResolvedScope*>& scopes) {
  bool allowed = false;
  for (const auto* scope : scopes) {
    for (const auto& e : scope->deny) {
      if (e.contains("url") && e["url"].is_string() && pattern_admits(e["url"], url)) return false;
    }
    for (const auto& e : scope->allow) {
      allowed = allowed || (e.contains("url") && e["url"].is_string() && pattern_admits(e["url"], url));
    }
  }
  return allowed;
}

// The single gate for addresses: add_request uses it for an early answer to the page, and send
// uses it again for the first address and for each redirect target.
ParsedUrl checked_url(const std::string& text, const std::vector<const acl::ResolvedScope*>& scopes) {
  auto url = parse_url(text);
  if (!url || (url->scheme != "http" && url->scheme != "https"))
    throw std::runtime_error("Not an http or https address: " + text);
  if (!url_in_scope(*url, scopes))
    throw std::runtime_error("The address " + text + " is not allowed by the http scope");
  return *url;
}

// One request from fetch until its answer. It is shared between the plugin's maps and the running
// task.
struct Request {
  std::string method = "GET";
  std::string url;
  Headers headers;
  std::string body;
  // Zero leaves libcurl's own connect timeout in force.
  long connect_timeout_ms = 0;
  int max_redirections = 10;
  // Atomic because the cancelling code sets it while the transfer reads it from on_progress
  // without the lock.
  std::atomic<bool> cancelled{false};
  bool sent = false;
};

struct Exchange {
  long status = 0;
  std::string status_text;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The redirect target as an absolute address, worked out by libcurl; empty if the response names
  // none.
  std::string location;
};

size_t on_body(char* data, size_t size, size_t n, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  // Returning a count other than the one offered makes libcurl end the transfer with
  // CURLE_WRITE_ERROR, which perform turns into a "too large" message. The refused chunk is not
  // added.
  if (ex->body.size() + size * n > kBodyLimit) return 0;
  ex->body.append(data, size * n);
  return size * n;
}

// libcurl passes one header line per call, line break included and without a terminating zero, so
// the length must come from the arguments.
size_t on_header(char* data, size_t size, size_t n, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  std::string line(data, size * n);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  if (line.starts_with("HTTP/")) {  // a new response (redirect, 100 Continue): start over
    ex->headers.clear();
    // The status text is whatever follows the second space: "HTTP/1.1 404 Not Found" gives "Not
    // Found", and "HTTP/2 200" gives an empty text.
    const auto sp1 = line.find(' ');
    const auto sp2 = sp1 == std::string::npos ? sp1 : line.find(' ', sp1 + 1);
    ex->status_text = sp2 == std::string::npos ? "" : line.substr(sp2 + 1);
  } else if (auto colon = line.find(':'); colon != std::string::npos) {
    std::string value = line.substr(colon + 1);
    // For a value of blanks only the search returns npos, and erase then clears the whole value.
    value.erase(0, value.find_first_not_of(" \t"));
    ex->headers.emplace_back(line.substr(0, colon), value);
  }
  return size * n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A non-zero answer makes libcurl abort the transfer; this is how setting the cancelled flag
  // stops a request already on its way.
  return static_cast<Request*>(user)->cancelled ? 1 : 0;
}

// One exchange with one address, no redirects followed.
Exchange perform(Request& r, const ParsedUrl& url, const std::string& method, const Headers& sent_headers,
                 const std::string* body) {
  CURL* curl = curl_easy_init();
  if (!curl) throw std::runtime_error("Cannot start an HTTP request");
  Exchange ex;
  curl_slist* headers = nullptr;
  curl_slist* resolve = nullptr;
  // curl_slist_append copies the text, so the temporary string may go at once. The list itself
  // must live until the transfer is over.
  for (const auto& [k, v] : sent_headers) headers = curl_slist_append(headers, (k + ": " + v).c_str());
  if (url.host == "localhost") {
    resolve = curl_slist_append(resolve, ("localhost:" + url.port + ":127.0.0.1").c_str());
    curl_easy_setopt(curl, CURLOPT_RESOLVE, resolve);
  }
  curl_easy_setopt(curl, CURLOPT_URL, url.text.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects stay off here because libcurl would follow them without the scope check; send
  // follows them itself.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // Loopback addresses are reached directly even when the environment names a proxy.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1");
  // Requests run on runtime threads, and without this option libcurl may use signals for
  // name-lookup timeouts, which is not thread-safe.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  // CUSTOMREQUEST changes only the method word. Without NOBODY libcurl would wait for a body that
  // a HEAD response does not carry.
  if (method == "HEAD") curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  if (body) {
    // libcurl does not copy these bytes, so the body must stay unchanged until the transfer ends;
    // it lives in the Request that the task holds. The explicit size lets bodies contain zero
    // bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body->size()));
  }
  if (r.connect_timeout_ms > 0) curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, r.connect_timeout_ms);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &ex);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &ex);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &r);
  // libcurl calls the progress function only with NOPROGRESS off, so cancelling depends on this
  // line.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  const CURLcode rc = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &ex.status);
  char* location = nullptr;
  // The text belongs to the handle and is copied before the cleanup below frees it.
  if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) ex.location = location;
  curl_easy_cleanup(curl);
  curl_slist_free_all(headers);
  curl_slist_free_all(resolve);
  // Checked before the result code, so that an abort caused by on_progress is reported as a
  // cancellation and not as a general transfer failure.
  if (r.cancelled) throw std::runtime_error("The request was cancelled");
  // The chunk that broke the limit was not stored, so the body ends somewhat below it. The
  // 65536-byte margin covers that: from 67,043,328 bytes on, a write error is taken as the limit
  // being hit.
  if (rc == CURLE_WRITE_ERROR && ex.body.size() >= kBodyLimit - 65536)
    throw std::runtime_error("The response body is too large");
  if (rc != CURLE_OK) throw std::runtime_error(std::string("The request failed: ") + curl_easy_strerror(rc));
  return ex;
}

std::string base64(const std::string& in) {
  static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four characters for each started group of three bytes: 4 input bytes reserve (4 + 2) / 3 * 4 =
  // 8.
  out.reserve((in.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    // Packs three bytes into 24 bits and reads them back as four 6-bit indexes: "Man" becomes
    // "TWFu". The unsigned casts keep bytes above 127 from spreading their sign bit over the
    // others.
    const unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8 | (unsigned char)in[i + 2];
    out += {table[v >> 18], table[(v >> 12) & 63], table[(v >> 6) & 63], table[v & 63]};
  }
  // One or two leftover bytes are padded to a full group: "M" gives "TQ==" and "Ma" gives "TWE=".
  if (i + 1 == in.size()) {
    const unsigned v = (unsigned char)in[i] << 16;
    out += {table[v >> 18], table[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == in.size()) {
    const unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8;
    out += {table[v >> 18], table[(v >> 12) & 63], table[(v >> 6) & 63], '='};
  }
  return out;
}

// A request passes through three maps: fetch puts it in requests_, fetch_send moves it to
// in_flight_ and starts a task, and the response body ends up in bodies_ under a new id for
// fetch_read_body.
class HttpPlugin final : public CommandPlugin {
 public:
  explicit HttpPlugin(std::chrono::milliseconds unread_body_timeout)
      : CommandPlugin("http"), unread_body_timeout_(unread_body_timeout) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    commands_.on("fetch", [this](Shell&, PluginCall& c) { c.resolve(add_request(c)); });
    commands_.on("fetch_send", [this](Shell&, PluginCall& c) {
      const std::uint64_t rid = c.id("rid");
      // Taking the request removes it from the waiting ones, so an id can be sent only once; a
      // second fetch_send fails with "No request under id".
      std::shared_ptr<Request> r = take_request(rid);
      auto scopes = c.scopes;
      // The task answers after this handler has returned, so the responder is moved out of the
      // call. It is shared because the path for a task that did not start needs it too.
      auto responder = std::make_shared<Responder>(std::move(c.invocation.responder));
      const std::string label = c.window_label();
      const bool started = tasks_.spawn([this, r, scopes, responder, label] {
        try {
          responder->resolve(send(*r, scopes, label));
        } catch (const std::exception& e) {
          responder->reject(e.what());
        }
        // The task still holds r here, so the address used as the map key cannot have been reused
        // by another request.
        std::lock_guard lock(mutex_);
        in_flight_.erase(r.get());
      });
      // The task never ran, so its cleanup and its answer to the page happen here instead.
      if (!started) {
        std::lock_guard lock(mutex_);
        in_flight_.erase(r.get());
        responder->reject("The request was cancelled");
      }
    });
    commands_.on("fetch_read_body", [this](Shell&, PluginCall& c) {
      const std::uint64_t rid = c.id("rid");
      std::string body;
      {
        std::lock_guard lock(mutex_);
        auto it = bodies_.find(rid);
        if (it == bodies_.end()) throw std::runtime_error("No response body under id " + std::to_string(rid));
        // The body is moved out under the lock but encoded after it is released, since encoding up
        // to 64 MiB would hold up other commands. The entry goes too, so a body can be read only
        // once.
        body = std::move(it->second.body);
        if (it->second.expiry) it->second.expiry->cancel();
        bodies_.erase(it);
      }
      c.resolve(base64(body));
    });
    commands_.on("fetch_cancel", [this](Shell&, PluginCall& c) {
      const std::uint64_t rid = c.id("rid");
      std::lock_guard lock(mutex_);
      // A waiting request stays in the map with its flag set, so a later fetch_send still finds it
      // and is stopped by on_progress. An id found in neither map is ignored and the command
      // resolves.
      if (auto it = requests_.find(rid); it != requests_.end()) it->second->cancelled = true;
      for (auto& [req, id] : in_flight_) {
        if (id == rid) req->cancelled = true;
      }
      c.resolve(nullptr);
    });
  }

  // A page that loads anew or goes leaves its unread bodies behind.
  void on_page_reset(Shell&, const std::string& label) override {
    std::lock_guard lock(mutex_);
    // Only unread bodies are dropped here; requests that are waiting or running are left as they
    // are.
    std::erase_if(bodies_, [&](auto& entry) {
      if (entry.second.label != label) return false;
      if (entry.second.expiry) entry.second.expiry->cancel();
      return true;
    });
  }

  void on_exit(Shell&) override { stop(); }
  ~HttpPlugin() override { stop(); }

 private:
  struct Body {
    std::string body;
    std::string label;  // window of the page that sent the request
    std::shared_ptr<boost::asio::steady_timer> expiry;
  };

  // Cancels what waits or runs, joins it, and drops the unread bodies.
  void stop() {
    {
      // The lock covers only the flagging and must be released before the join: tasks and timer
      // handlers take mutex_ to finish, so joining while holding it would deadlock.
      std::lock_guard lock(mutex_);
      for (auto& [id, request] : requests_) request->cancelled = true;
      for (auto& [request, id] : in_flight_) request->cancelled = true;
      for (auto& [id, body] : bodies_) {
        if (body.expiry) body.expiry->cancel();
      }
    }
    tasks_.join();
    std::lock_guard lock(mutex_);
    requests_.clear();
    bodies_.clear();
  }

  std::uint64_t keep_body(std::string body, const std::string& label) {
    std::lock_guard lock(mutex_);
    // Requests and bodies draw on the same counter, so a body id never equals a request id and
    // fetch_cancel given a body id touches nothing.
    const std::uint64_t id = next_id_++;
    Body& kept = bodies_[id];
    kept.body = std::move(body);
    kept.label = label;
    // Enters the task group for the pending timer, matched by leave in its handler. If the group
    // refuses, the body is kept without a timer and goes when it is read, its page resets or the
    // plugin stops.
    if (tasks_.enter()) {
      kept.expiry = std::make_shared<boost::asio::steady_timer>(shell_runtime().executor(), unread_body_timeout_);
      kept.expiry->async_wait([this, id](const boost::system::error_code& ec) {
        // A cancelled timer arrives with an error; whoever cancelled it removes the entry, so only
        // a real expiry erases the body.
        if (!ec) {
          std::lock_guard lock(mutex_);
          bodies_.erase(id);
        }
        // Called on both paths to balance enter, and after the lock's block has ended, because the
        // handler must not touch the plugin once it has left the group.
        tasks_.leave();
      });
    }
    return id;
  }

  // Checks and converts the page's configuration, and stores the request only when all of it has
  // passed, so a rejected fetch leaves nothing behind.
  std::uint64_t add_request(PluginCall& c) {
    const Json& config = c.value("clientConfig");
    if (!config.is_object()) throw c.error("clientConfig", "expected a map");
    auto r = std::make_shared<Request>();
    if (!config.contains("url") || !config["url"].is_string()) throw c.error("clientConfig", "missing url");
    r->url = checked_url(config["url"].get<std::string>(), c.scopes).text;
    r->method = config.value("method", std::string("GET"));
    std::transform(r->method.begin(), r->method.end(), r->method.begin(),
                   [](unsigned char ch) { return char(std::toupper(ch)); });
    // The method goes into the request line as it stands, where a space or line break would change
    // the line's structure.
    if (r->method.empty() || r->method.find_first_of(" \r\n") != std::string::npos)
      throw c.error("clientConfig", "bad method");
    const Json headers = config.value("headers", Json::array());
    auto add_header = [&](const Json& k, const Json& v) {
      if (!k.is_string() || !v.is_string()) throw c.error("clientConfig", "headers are pairs of texts");
      const std::string key = k, value = v;
      // A line break would start another header line, and a colon in the name would move the point
      // where the name ends.
      if (key.find_first_of(":\r\n") != std::string::npos || value.find_first_of("\r\n") != std::string::npos) {
        throw c.error("clientConfig", "bad header " + key);
      }
      r->headers.emplace_back(key, value);
    };
    // Headers come as a map or as a list of pairs; only the list form can repeat a name.
    if (headers.is_object()) {
      for (const auto& [k, v] : headers.items()) add_header(Json(k), v);
    } else {
      for (const auto& pair : headers) {
        if (!pair.is_array() || pair.size() != 2) throw c.error("clientConfig", "headers are pairs of texts");
        add_header(pair[0], pair[1]);
      }
    }
    if (config.contains("data") && !config["data"].is_null()) {
      const Json& data = config["data"];
      // A text is sent as its stored bytes, a list as one byte per number: [72, 105] becomes "Hi".
      // Null counts as no data.
      if (data.is_string()) {
        r->body = data.get<std::string>();
      } else if (data.is_array()) {
        for (const auto& b : data) {
          if (!b.is_number_unsigned() || b.get<unsigned>() > 255)
            throw c.error("clientConfig", "data bytes are 0 to 255");
          r->body.push_back(char(b.get<unsigned>()));
        }
      } else {
        throw c.error("clientConfig", "data is a text or a list of bytes");
      }
    }
    if (config.contains("connectTimeout") && config["connectTimeout"].is_number_unsigned()) {
      r->connect_timeout_ms = long(config["connectTimeout"].get<std::uint32_t>());
    }
    if (config.contains("maxRedirections") && config["maxRedirections"].is_number_unsigned()) {
      // Capped at 50 whatever the page asks. Zero does not hand the redirect to the page: the
      // first one then fails with "Too many redirects".
      r->max_redirections = int(std::min<std::uint32_t>(config["maxRedirections"].get<std::uint32_t>(), 50));
    }
    std::lock_guard lock(mutex_);
    const std::uint64_t rid = next_id_++;
    requests_.emplace(rid, std::move(r));
    return rid;
  }

  // Both maps change under one lock, so a fetch_cancel sees the request either waiting or in
  // flight and cannot miss it in between.
  std::shared_ptr<Request> take_request(std::uint64_t rid) {
    std::lock_guard lock(mutex_);
    auto it = requests_.find(rid);
    if (it == requests_.end()) throw std::runtime_error("No request under id " + std::to_string(rid));
    auto r = it->second;
    requests_.erase(it);
    in_flight_[r.get()] = rid;
    return r;
  }

  // Runs on the task and follows redirects one exchange at a time. Method, headers and body
  // pointer are local because redirects change them, while the Request keeps what the page asked
  // for.
  Json send(Request& r, const std::vector<const acl::ResolvedScope*>& scopes, const std::string& label) {
    std::string method = r.method;
    Headers headers = r.headers;
    // An empty body is left out for GET and HEAD, but other methods still send it, so an empty
    // POST states a length of zero.
    const std::string* body = r.body.empty() && (method == "GET" || method == "HEAD") ? nullptr : &r.body;
    ParsedUrl url = checked_url(r.url, scopes);
    for (int hop = 0;; ++hop) {
      Exchange ex = perform(r, url, method, headers, body);
      const bool redirect =
          ex.status == 301 || ex.status == 302 || ex.status == 303 || ex.status == 307 || ex.status == 308;
      // A redirect status without a target is handed to the page as an ordinary response, as are
      // other 3xx codes such as 304.
      if (redirect && !ex.location.empty()) {
        // With the default of 10, hops 0 to 9 may redirect, so at most eleven exchanges are made
        // and the eleventh redirect fails.
        if (hop >= r.max_redirections) throw std::runtime_error("Too many redirects");
        ParsedUrl next = checked_url(ex.location, scopes);  // each hop passes the scope before it is sent
        // Compared with the address just left, not the first one. Dropped headers stay dropped,
        // even if a later hop returns to the original origin.
        if (!next.same_origin(url)) drop_headers(headers, {"Authorization", "Cookie", "Proxy-Authorization"});
        // A HEAD stays a HEAD after a 303, and 307 and 308 repeat the same method and body. Once
        // the body is gone, the headers describing it must go too.
        if ((ex.status == 303 && method != "HEAD") || ((ex.status == 301 || ex.status == 302) && method == "POST")) {
          method = "GET";
          body = nullptr;
          drop_headers(headers,
                       {"Content-Type", "Content-Length", "Content-Encoding", "Content-Language", "Content-Location"});
        }
        url = std::move(next);
        continue;
      }
      Json response_headers = Json::array();
      for (const auto& [k, v] : ex.headers) response_headers.push_back(Json::array({k, v}));
      // The body is stored before the answer is built, because the page needs its id to fetch it.
      // The url in the answer is the last address reached, after redirects.
      const std::uint64_t body_id = keep_body(std::move(ex.body), label);
      return Json{{"status", ex.status},
                  {"statusText", ex.status_text},
                  {"url", url.text},
                  {"headers", response_headers},
                  {"rid", body_id}};
    }
  }

  // Guards next_id_ and the three maps below; tasks, timer handlers and commands all use them.
  std::mutex mutex_;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, std::shared_ptr<Request>> requests_;
  // The key does not own the request. The task's shared pointer keeps it alive until the entry is
  // erased; the value is the page's id, which fetch_cancel searches for.
  std::map<Request*, std::uint64_t> in_flight_;
  std::map<std::uint64_t, Body> bodies_;
  const std::chrono::milliseconds unread_body_timeout_;
  TaskGroup tasks_;  // last: joined before the members its tasks use go
};

}  // namespace

std::unique_ptr<Plugin> make_http_plugin(std::chrono::milliseconds unread_body_timeout) {
  return std::make_unique<HttpPlugin>(unread_body_timeout);
}

}  // namespace velmor
