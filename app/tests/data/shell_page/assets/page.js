// The test page: a bridge like the real one, and an event log the test reads back.
const bridge = window.webkit.messageHandlers.halvorn;
window.invoke = (cmd, args) => bridge.postMessage({ cmd, args });
window.events = [];
window.__halvornEvent = (name, payload) => window.events.push([name, payload]);
// What the shell told the page before any of its scripts ran.
window.paintsOnCpuAtStart = window.halvornPaintsOnCpu === true;
window.pageLoaded = true;
document.getElementById('status').textContent = 'ready — ✓';
