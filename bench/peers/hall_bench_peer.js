// The hall's side of bench_sdk_dispatch: npm ws and a raw TCP control socket on 127.0.0.1.
// Prints "<ws port> <tcp port>". Each byte on a control connection asks for one 64-byte
// message: "w" as a WebSocket text message to every hall client, "e" echoed back raw on the
// control connection itself. It ends when a control connection closes.
const { WebSocketServer } = require('ws');
const http = require('http');
const net = require('net');
const payload = 'x'.repeat(64);
const server = http.createServer();
const wss = new WebSocketServer({ server });
const control = net.createServer((socket) => {
  socket.setNoDelay(true);
  // The benchmark closes its control connection when it is done.
  socket.on('close', () => process.exit(0));
  socket.on('data', (data) => {
    for (const byte of data) {
      if (byte === 0x77) wss.clients.forEach((ws) => ws.send(payload));
      else if (byte === 0x65) socket.write(payload);
    }
  });
});
server.listen(0, '127.0.0.1', () =>
  control.listen(0, '127.0.0.1', () => console.log(server.address().port + ' ' + control.address().port)));
setTimeout(() => process.exit(0), 600000);
