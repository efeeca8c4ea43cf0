// Reads the service's event stream over plain HTTP, event by event, keeping each event's exact bytes.
// `next(ms)` gives { type, data, raw, index }, or null when the stream ended or stayed silent for ms.
export async function readEvents(url) {
  const controller = new AbortController();
  const answer = await fetch(url, { signal: controller.signal });
  const reader = answer.body.getReader();
  const decoder = new TextDecoder();
  let buffer = '';
  let ended = false;
  let index = 0;
  let pending = null; // the read in flight, kept across time-outs so no bytes are lost

  const readMore = async (ms) => {
    pending ??= reader.read().then(
      (r) => ({ r }),
      () => ({ r: { done: true } }),
    );
    let timer;
    const timeout = new Promise((resolve) => (timer = setTimeout(() => resolve(null), ms)));
    const got = await Promise.race([pending, timeout]);
    clearTimeout(timer);
    if (!got) return false;
    pending = null;
    if (got.r.done) ended = true;
    else buffer += decoder.decode(got.r.value, { stream: true });
    return true;
  };

  return {
    headers: answer.headers,
    async next(ms = 10000) {
      const deadline = Date.now() + ms;
      for (;;) {
        const end = buffer.indexOf('\n\n');
        if (end >= 0) {
          // The line feeds that follow the blank line belong to the same event (its bytes are
          // written in one piece); wait a moment for them if they have not arrived yet.
          if (buffer.length === end + 2 && !ended) await readMore(50);
          let stop = end + 2;
          while (buffer[stop] === '\n') stop++;
          const raw = buffer.slice(0, stop);
          buffer = buffer.slice(stop);
          const type = raw.match(/^event: (.*)$/m)?.[1] ?? 'message';
          const data = raw.match(/^data: (.*)$/m)?.[1] ?? '';
          return { type, data, raw, index: index++ };
        }
        if (ended) return null;
        const left = deadline - Date.now();
        if (left <= 0 || !(await readMore(left))) return null;
      }
    },
    close() {
      controller.abort();
    },
  };
}
