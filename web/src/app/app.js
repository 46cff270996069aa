// Start module of the application pages. The tabbed editor and the home's behaviour arrive with
// their own change; until then the pages show the site's static home.
export {};
