import { createContext, useContext } from 'react';

const noop = () => {};

export const AppContext = createContext({ goToSettings: noop, startTour: noop, startSetup: noop });

export const useApp = () => useContext(AppContext);
