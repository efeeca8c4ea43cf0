// Stand-in for the workstation's hardware-button service, which is not part of this system: an event
// stream at port 9002 that sends a "key" event when the button is pressed.
import { createServer } from 'node:http';

export const BUTTON_PORT = 9002;

export async function startButtonService() {
  const clients = new Set();
  const server = createServer((req, res) => {
    if (new URL(req.url, 'http://x').pathname !== '/api/v1/usb-button') {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, {
      'Content-Type': 'text/event-stream',
      'Cache-Control': 'no-cache',
      'Access-Control-Allow-Origin': '*',
    });
    res.write(': connected\n\n');
    clients.add(res);
    req.on('close', () => clients.delete(res));
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(BUTTON_PORT, '127.0.0.1', resolve);
  });
  return {
    subscribers: () => clients.size,
    press() {
      for (const res of clients) res.write('event: key\ndata: {}\n\n');
    },
    async stop() {
      for (const res of clients) res.destroy();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}
