// A minimal client of the cardilo service for a web page on any origin (the API allows every
// origin). It runs one measurement and handles the event stream's traps:
//
//  - The stream opens the device; its first message proves that this stream owns the device, and
//    only then is the start sent (a start sent while another page holds the device would start
//    that page's measurement).
//  - Messages before this client's own `info` `start` are ignored: ECG of the ready state, and
//    messages an earlier stream left in the service's queue (even an old `results`).
//  - The service's `error` event carries data ({"error": text}): the device cannot be opened or was
//    lost. EventSource's own `error` event carries none: the connection failed or broke, and
//    EventSource would reconnect by itself, which opens the device afresh and loses the
//    measurement. Both end this measurement here; the stream is closed so nothing reconnects.
//  - The stream stays open after the results, and holds the device, until the client closes it:
//    it is closed after the `details` message, at once after the too-few notice, and 2 s after
//    the results when no `details` message comes (a service that does not send it).
//
// Use:   measure('http://localhost:8881', { mode: 1, count: 150, duration: 120 }, { ecg, rr })
//          .then(({ results, details }) => ...)    // results.info is set for too few intervals
//          .catch((error) => ...)                  // error.message: the service's text, or
//                                                  // "connection lost"
// Unknown message kinds and members are ignored, as the compatibility policy asks.
function measure(base, settings, handlers = {}) {
  const api = `${base}/api/v1/cardilo`;
  return new Promise((resolve, reject) => {
    const source = new EventSource(api);
    let startRequested = false;
    let startSent = false; // the start request has gone out (its answer may come after the notice)
    let started = false; // this client's own "info" "start" has arrived
    let results = null;
    let detailsTimer = null;
    let done = false;

    const finish = (error, value) => {
      if (done) return;
      done = true;
      clearTimeout(detailsTimer);
      source.close(); // closes the device; EventSource does not reconnect after close()
      if (error) reject(error);
      else resolve(value);
    };

    const post = (path, body) =>
      fetch(api + path, { method: 'POST', body: body === undefined ? undefined : JSON.stringify(body) }).then(
        async (answer) => {
          if (answer.status !== 204) throw new Error((await answer.json()).error); // 400 carries {"error": text}
        },
      );

    const sendStart = () => {
      post('/mode', settings)
        .then(() => {
          startSent = true;
          return post('');
        })
        .catch((error) => finish(error));
    };

    source.addEventListener('message', (event) => {
      let message;
      try {
        message = JSON.parse(event.data);
      } catch {
        return; // not JSON: ignored
      }
      if (!message || typeof message !== 'object') return;
      if (!startSent) {
        // The first message shows that this stream holds the device: now start (once).
        if (!startRequested) {
          startRequested = true;
          sendStart();
        }
        return;
      }
      if (!started) {
        started = message.what === 'info' && message.info === 'start';
        return;
      }
      switch (message.what) {
        case 'ecg':
          if (!results) handlers.ecg?.(message);
          break;
        case 'rr':
          if (!results) handlers.rr?.(message);
          break;
        case 'results':
          if (results) break;
          results = message;
          if ('info' in message) return finish(null, { results, details: null }); // too few intervals
          detailsTimer = setTimeout(() => finish(null, { results, details: null }), 2000);
          break;
        case 'details':
          if (results) finish(null, { results, details: message });
          break;
        default:
          break; // a kind this client does not know
      }
    });

    source.addEventListener('error', (event) => {
      if (typeof event.data === 'string') {
        // The service's error event: {"error": text}; the service ends the stream after it.
        let text = 'unknown error';
        try {
          text = JSON.parse(event.data).error ?? text;
        } catch {
          // keep the generic text
        }
        finish(new Error(text));
      } else {
        // EventSource's own error: no data. It would reconnect by itself unless closed.
        finish(new Error('connection lost'));
      }
    });
  });
}

if (typeof module !== 'undefined') module.exports = { measure };
