// The test page: a bridge like the real one, and an event log the test reads back.
const bridge = window.webkit.messageHandlers.halvorn;
window.invoke = (cmd, args) => bridge.postMessage({ cmd, args });
window.events = [];
window.__halvornEvent = (name, payload) => window.events.push([name, payload]);
window.pageLoaded = true;
document.getElementById('status').textContent = 'ready — ✓';
