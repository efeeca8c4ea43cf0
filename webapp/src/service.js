// The service as the page uses it: the measurement's event stream, the start command and the pause
// of the stream's ECG blocks at the page's own origin (they act on this page's stream), the settings
// posted to the service's fixed local address, and the hardware button, a separate local service.
import axios from 'axios';
import { MEASUREMENT } from './settings.js';

const STREAM_PATH = '/api/v1/cardilo';
const START_PATH = '/api/v1/cardilo';
const VERSION_PATH = '/api/v1/cardilo/version';
const ECG_PAUSE_PATH = '/api/v1/cardilo/ecg-pause';
const MODE_URL = 'http://localhost:8881/api/v1/cardilo/mode';
const BUTTON_URL = 'http://localhost:9002/api/v1/usb-button';

// Opens the measurement's stream. Events of a stream that has been closed reach nobody, so a stream
// replaced by a newer one can no longer move the page.
export function openStream({ onOpen, onError, onMessage }) {
  const source = new EventSource(STREAM_PATH);
  let open = true;
  source.addEventListener('open', () => open && onOpen());
  source.addEventListener('error', (event) => open && onError(event));
  source.addEventListener('message', (event) => open && onMessage(event.data));
  return {
    close() {
      open = false;
      source.close();
    },
  };
}

export function postSettings() {
  axios.post(MODE_URL, MEASUREMENT).catch((e) => console.error('mode request failed: ', e));
}

export function postStart() {
  axios.post(START_PATH).catch((e) => console.error('start request failed: ', e));
}

// Nobody at the electrodes: the stream leaves out the ECG blocks, which would wake the browser 25
// times a second for a trace that stands still, until the next beat, a start or `false`.
export function postEcgPause(paused) {
  axios.post(ECG_PAUSE_PATH, { paused }).catch((e) => console.error('ecg pause request failed: ', e));
}

// The button service sends an event named "key" for each press; without the service nothing comes.
export function listenToButton(onPress) {
  try {
    const source = new EventSource(BUTTON_URL);
    source.addEventListener('key', () => onPress());
    return { close: () => source.close() };
  } catch (e) {
    console.error('button service: ', e);
    return { close() {} };
  }
}

// The versions of the service and the measurement library ({ service_version, library_version };
// the library's is empty when the service plays a recorded file), or null when they cannot be had.
export function fetchVersions() {
  return axios
    .get(VERSION_PATH)
    .then((answer) => (answer.data && typeof answer.data.service_version === 'string' ? answer.data : null))
    .catch((e) => {
      console.error('version request failed: ', e);
      return null;
    });
}
