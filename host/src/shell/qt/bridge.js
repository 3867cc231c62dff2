// The page side of the desktop bridge. Runs at document creation inside a
// function that also holds the web channel client, with the window label in
// __velmorLabel and the asset scheme in __velmorAssetScheme.
//
// window.__VELMOR__ = {
//   label: string,
//   invoke(cmd, args?) -> Promise (resolves with the JSON answer, rejects with the error text;
//                       args may be an ArrayBuffer or typed array: a raw byte body),
//   listen(event, handler) -> unlisten(),
//   emit(event, payload?)   (to every window)
// }
// Calls made before the channel is connected are queued and sent once it is.
// Listening and emitting are the "plugin:event|..." commands, so the host
// checks them against the window's permissions and sends a window only the
// events its page listens to.
//
// The shell also handles two things for every page: a primary-button press on
// an element inside a [data-drag-region] (nearest marked ancestor, not
// "false") moves the window (a double press toggles maximise), and a click on
// a link with target "_blank" to an http(s), mailto or tel address goes to the
// system's handler instead of a new window.

if (window.__VELMOR__) return;

var pending = new Map();
var listeners = new Map();
var queue = [];
var host = null;
var nextId = 1;

function send(call) {
  if (host) call(host);
  else queue.push(call);
}

function parseJson(text) {
  return text === '' ? null : JSON.parse(text);
}

function deliver(event, payloadText) {
  var handlers = listeners.get(event);
  if (!handlers || handlers.size === 0) return;
  var payload;
  try {
    payload = parseJson(payloadText);
  } catch (e) {
    payload = null;
  }
  Array.from(handlers).forEach(function (handler) {
    try {
      handler(payload);
    } catch (e) {
      // One failing listener must not keep the others from the event.
      setTimeout(function () { throw e; });
    }
  });
}

function answer(id, ok, body) {
  var call = pending.get(id);
  if (!call) return;
  pending.delete(id);
  if (!ok) {
    call.reject(body);
    return;
  }
  try {
    call.resolve(parseJson(body));
  } catch (e) {
    call.reject(String(e && e.message ? e.message : e));
  }
}

var connectTries = 0;
function connect() {
  if (!(window.qt && window.qt.webChannelTransport)) {
    connectTries += 1;
    setTimeout(connect, connectTries < 200 ? 5 : 100);
    return;
  }
  var channel = new QWebChannel(window.qt.webChannelTransport, function (channel) {
    var bridge = channel.objects.velmorBridge;
    bridge.hostResponse.connect(answer);
    bridge.hostEvent.connect(deliver);
    host = bridge;
    var waiting = queue;
    queue = [];
    waiting.forEach(function (call) { call(bridge); });
  });
  ignoreStrayMessages(channel);
}

// The host answers on the page's one transport whatever document the page
// holds at the time. Calls that the previous document made while it unloaded
// (a reload, a navigation) get their answers and signals here, in a channel
// that never asked: nobody waits for them, and they are dropped instead of
// throwing from the transport's message handler.
function ignoreStrayMessages(channel) {
  var handleResponse = channel.handleResponse;
  channel.handleResponse = function (message) {
    if (message && typeof channel.execCallbacks[message.id] === 'function') handleResponse(message);
  };
  var handleSignal = channel.handleSignal;
  channel.handleSignal = function (message) {
    if (message && channel.objects[message.object]) handleSignal(message);
  };
}

function bytesOf(args) {
  if (args instanceof ArrayBuffer) return new Uint8Array(args);
  if (ArrayBuffer.isView(args)) return new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
  return null;
}

function base64(bytes) {
  var text = '';
  for (var i = 0; i < bytes.length; i += 0x8000) {
    text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  }
  return btoa(text);
}

function invoke(cmd, args) {
  return new Promise(function (resolve, reject) {
    if (typeof cmd !== 'string' || cmd === '') {
      reject('invoke needs a command name');
      return;
    }
    var bytes = bytesOf(args);
    if (bytes) {
      // A raw byte body instead of named arguments.
      var encoded = base64(bytes);
      var rawId = nextId++;
      pending.set(rawId, { resolve: resolve, reject: reject });
      send(function (bridge) { bridge.hostInvokeBytes(rawId, cmd, encoded); });
      return;
    }
    var body;
    try {
      body = JSON.stringify(args === undefined ? {} : args);
    } catch (e) {
      reject(String(e && e.message ? e.message : e));
      return;
    }
    if (body === undefined) body = '{}';
    var id = nextId++;
    pending.set(id, { resolve: resolve, reject: reject });
    send(function (bridge) { bridge.hostInvoke(id, cmd, body); });
  });
}

function warn(what, error) {
  if (window.console) console.warn('[desktop] ' + what + ': ' + error);
}

function listen(event, handler) {
  if (typeof handler !== 'function') throw new TypeError('listen needs a handler function');
  var name = String(event);
  var handlers = listeners.get(name);
  if (!handlers) {
    handlers = new Set();
    listeners.set(name, handlers);
  }
  // Wrapped, so that listening twice with one function needs two unlistens.
  var entry = function (payload) { handler(payload); };
  handlers.add(entry);
  var stopped = false;
  var registered = invoke('plugin:event|listen', { event: name }).then(
    function (eventId) {
      if (stopped) invoke('plugin:event|unlisten', { event: name, eventId: eventId }).catch(function () {});
      return eventId;
    },
    function (error) {
      handlers.delete(entry);
      warn('cannot listen to ' + name, error);
      return null;
    });
  return function unlisten() {
    if (stopped) return;
    stopped = true;
    handlers.delete(entry);
    registered.then(function (eventId) {
      if (eventId !== null) invoke('plugin:event|unlisten', { event: name, eventId: eventId }).catch(function () {});
    });
  };
}

function emit(event, payload) {
  invoke('plugin:event|emit', { event: String(event), payload: payload === undefined ? null : payload }).catch(
    function (error) { warn('cannot emit ' + event, error); });
}

document.addEventListener('mousedown', function (e) {
  if (e.button !== 0 || !e.target || !e.target.closest) return;
  var region = e.target.closest('[data-drag-region]');
  if (!region || region.getAttribute('data-drag-region') === 'false') return;
  e.preventDefault();
  invoke(e.detail === 2 ? 'plugin:window|internal_toggle_maximize' : 'plugin:window|start_dragging').catch(
    function (error) { warn('cannot move the window', error); });
});

document.addEventListener('click', function (e) {
  if (e.defaultPrevented || e.button !== 0 || !e.target || !e.target.closest) return;
  var link = e.target.closest('a[href]');
  if (!link || link.target !== '_blank') return;
  var href = link.href;
  if (!/^(https?:\/\/|mailto:|tel:)/.test(href)) return;
  e.preventDefault();
  invoke('plugin:shell|open', { path: href }).catch(function (error) { warn('cannot open ' + href, error); });
});

// Qt WebEngine does not let fetch() reach a custom scheme; same-origin
// requests of pages served from the asset scheme go through XHR instead.
var nativeFetch = window.fetch;
var assetProtocol = __velmorAssetScheme + ':';

function abortError() {
  return new DOMException('The operation was aborted.', 'AbortError');
}

function parseHeaders(text) {
  var headers = new Headers();
  text.trim().split(/[\r\n]+/).forEach(function (line) {
    var at = line.indexOf(':');
    if (at > 0) {
      try {
        headers.append(line.slice(0, at).trim(), line.slice(at + 1).trim());
      } catch (e) {
        // Skip a header the Headers class refuses.
      }
    }
  });
  return headers;
}

function xhrFetch(url, input, init) {
  var request = typeof Request !== 'undefined' && input instanceof Request ? input : null;
  var method = String(init.method || (request && request.method) || 'GET').toUpperCase();
  var headers = new Headers(init.headers || (request && request.headers) || undefined);
  var signal = init.signal || (request && request.signal) || null;
  var bodyReady;
  if (init.body !== undefined && init.body !== null) bodyReady = Promise.resolve(init.body);
  else if (request && method !== 'GET' && method !== 'HEAD') bodyReady = request.arrayBuffer();
  else bodyReady = Promise.resolve(null);

  return bodyReady.then(function (body) {
    return new Promise(function (resolve, reject) {
      if (signal && signal.aborted) {
        reject(abortError());
        return;
      }
      var xhr = new XMLHttpRequest();
      xhr.open(method, url.href, true);
      xhr.responseType = 'arraybuffer';
      headers.forEach(function (value, key) { xhr.setRequestHeader(key, value); });
      xhr.onload = function () {
        // A custom scheme may report 0 for a successful answer.
        var status = xhr.status || 200;
        var noBody = method === 'HEAD' || status === 204 || status === 205 || status === 304;
        var response = new Response(noBody ? null : xhr.response, {
          status: status,
          statusText: xhr.statusText,
          headers: parseHeaders(xhr.getAllResponseHeaders()),
        });
        Object.defineProperty(response, 'url', { value: xhr.responseURL || url.href });
        resolve(response);
      };
      xhr.onerror = function () { reject(new TypeError('Failed to fetch')); };
      xhr.ontimeout = xhr.onerror;
      xhr.onabort = function () { reject(abortError()); };
      if (signal) signal.addEventListener('abort', function () { xhr.abort(); }, { once: true });
      xhr.send(body === null ? null : body);
    });
  });
}

function velmorFetch(input, init) {
  var url;
  try {
    var href = typeof Request !== 'undefined' && input instanceof Request ? input.url : String(input);
    url = new URL(href, document.baseURI);
  } catch (e) {
    return nativeFetch.apply(window, arguments);
  }
  if (location.protocol === assetProtocol && url.origin === location.origin) {
    return xhrFetch(url, input, init || {});
  }
  return nativeFetch.apply(window, arguments);
}

if (typeof nativeFetch === 'function') window.fetch = velmorFetch;

Object.defineProperty(window, '__VELMOR__', {
  value: Object.freeze({ label: __velmorLabel, invoke: invoke, listen: listen, emit: emit }),
  writable: false,
  configurable: false,
  enumerable: false,
});

connect();
