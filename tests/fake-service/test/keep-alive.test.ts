import assert from 'node:assert/strict';
import { connect, type Socket } from 'node:net';
import { after, before, describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { startFake, type Fake } from './harness.ts';

let fake: Fake;
before(async () => {
  fake = await startFake();
});
after(async () => {
  await fake.stop();
});

/** Sends one GET on an open connection and answers the status line of its answer. */
function ask(socket: Socket, host: string, path: string): Promise<string> {
  return new Promise((resolve, reject) => {
    let got = '';
    const onData = (chunk: Buffer): void => {
      got += chunk.toString('latin1');
      const head = got.indexOf('\r\n\r\n');
      if (head < 0) return;
      const length = Number(/content-length: (\d+)/i.exec(got.slice(0, head))?.[1] ?? 0);
      if (got.length - head - 4 < length) return;
      done();
      resolve(got.slice(0, got.indexOf('\r\n')));
    };
    const onEnd = (): void => {
      done();
      reject(new Error(`the server closed the connection before answering ${path}`));
    };
    const onError = (error: Error): void => {
      done();
      reject(new Error(`the connection failed before the answer to ${path}: ${error.message}`));
    };
    const done = (): void => {
      socket.off('data', onData);
      socket.off('end', onEnd);
      socket.off('error', onError);
    };
    socket.on('data', onData);
    socket.once('end', onEnd);
    socket.once('error', onError);
    socket.write(`GET ${path} HTTP/1.1\r\nHost: ${host}\r\n\r\n`);
  });
}

describe('idle connections', () => {
  // Clients keep an idle connection a second less than the server's Keep-Alive says, and send on it in
  // that time; a busy machine's client can send a moment late. A server that closes first (Node's default
  // is 5 s) fails such a request with ECONNRESET. Both servers are asked at once, so the file waits once.
  const SERVERS = [
    { name: 'the service', url: () => fake.base, path: '/api/v1/health' },
    { name: 'the control server', url: () => fake.control, path: '/rules' },
  ];
  it('the service and the control server keep an idle connection longer than a client keeps it', async () => {
    await Promise.all(
      SERVERS.map(async ({ name, url, path }) => {
        const { hostname, port, host } = new URL(url());
        const socket = connect(Number(port), hostname);
        await new Promise<void>((resolve, reject) => socket.once('connect', resolve).once('error', reject));
        try {
          assert.match(await ask(socket, host, path), / 200 /, name);
          await sleep(6_000);
          assert.match(await ask(socket, host, path), / 200 /, `${name}, after 6 s idle`);
        } finally {
          socket.destroy();
        }
      }),
    );
  });
});
