import React from 'react';
import { createRoot } from 'react-dom/client';
import './theme.css';
import App from './components/App.jsx';
import { followMotionPreference } from './motion.js';
import { followVisibility } from './visibility.js';

followVisibility(document);
followMotionPreference(document, window);

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <React.StrictMode>
      <App />
    </React.StrictMode>,
  );
}
