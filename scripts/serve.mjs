// `make serve`: serves dist/ on 127.0.0.1 until interrupted.
import { startServer } from './static-server.mjs';

const port = Number(process.env.PORT || 8080);
const { url } = await startServer(new URL('../dist/', import.meta.url).pathname, port);
console.log(`Korvel is served at ${url}`);
